// host_world_lock.h - the lock file of a world, internal to the platform.
//
// HOST CODE: host_world_lock.cpp is the one file that takes and gives the machine's turn
// among the processes that boot one world. The turn is a lock the host's kernel keeps on
// DIR/world.lock: it is released when its process ends, however it ends.
#ifndef WIN16_KERNEL_HOST_WORLD_LOCK_H
#define WIN16_KERNEL_HOST_WORLD_LOCK_H

#include <cstdint>
#include <string>

namespace win16::host {

// The name of the lock file in the world directory.
inline constexpr const char kWorldLockName[] = "world.lock";

// Opens DIR/world.lock for reading and writing, making it when it is missing. A descriptor,
// or -1 with *message saying why, e.g. "Read-only file system", and *open_error the host's
// errno when the open itself failed (0 when the file opened but keeps no locks).
int OpenWorldLock(const std::string& dir, std::string* message, int* open_error);
void CloseWorldLock(int fd);

// Takes the turn, waiting for as long as another process holds it or waited before this
// one. A process that waits longer than a second says so on stderr, once, when stderr is a
// terminal (`dir` names the world). The holder's process id and name are left in the file
// for that message. *generation: the world's write generation as this process last knew
// it, on return as it is now; true when they differ, i.e. another process of the world may
// have changed anything on the host since this one last had the turn.
bool TakeWorldTurn(int fd, const std::string& dir, std::uint64_t* generation);
// Gives the turn back; *generation: the world's write generation as this process leaves it.
void GiveWorldTurn(int fd, std::uint64_t* generation);
// Every change the platform makes on the host (a file made, written, cut, removed or
// replaced) calls this first: the first of a turn moves the world's write generation on.
// No host call otherwise, and none while no turn is held.
void NoteWorldChange();
// Another process waits for the turn (one check, no waiting). On a local file system no
// host call as long as nobody waits, but for one every 10 ms.
bool OthersWaitForWorld(int fd);

// Runs `hook` in the child of each fork from now on (once registered, for good). A child
// shares its parent's lock file description, and with it the parent's turn: it must close
// its copy without giving anything back.
void AtForkInChild(void (*hook)());

} // namespace win16::host

#endif
