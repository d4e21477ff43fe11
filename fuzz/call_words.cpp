// Fuzz target: the words of `qzw call` read against the export table. Reading never fails
// without a message, and what it accepts is sound: every call has its parameters' count of
// words (more only for the variadic tail), every @N and @N.K names an earlier call and one
// of its arguments, every buffer's text fits with its NUL, and a buffer where a string is
// read holds one.
// Input: the words, one a line.
#include "tools/qzw/call_engine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);

    std::vector<qzw::call::Call> calls;
    std::string error;
    if (!qzw::call::ParseCalls(words, &calls, &error)) {
        Check(!error.empty());
        return 0;
    }
    using Form = qzw::call::Argument::Form;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const qzw::call::Call& c = calls[i];
        Check(c.target != nullptr);
        Check(c.args.size() == c.target->param_count ||
              (c.target->variadic && c.args.size() > c.target->param_count));
        for (const qzw::call::Argument& a : c.args) {
            if (a.form == Form::Result || a.form == Form::Storage) {
                Check(a.ref_call < i);
                Check(calls[a.ref_call].referenced_later);
            }
            if (a.form == Form::Storage) Check(a.ref_arg < calls[a.ref_call].args.size());
            if (a.form == Form::Buffer) {
                Check(a.size <= 65535);
                if (a.has_text) Check(a.text.size() + 1 <= a.size);
            }
        }
        // Where a string is read, a buffer holds one.
        for (std::size_t k = 0; k < c.target->param_count; ++k) {
            qzw::call::Kind kind = c.target->params[k].kind;
            if (c.args[k].form == Form::Buffer &&
                (kind == qzw::call::Kind::Text || kind == qzw::call::Kind::TextBuffer))
                Check(c.args[k].has_text);
        }
    }
    return 0;
}
