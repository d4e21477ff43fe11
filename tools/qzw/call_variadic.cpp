// The variadic tail of a call, through libffi: the C types of the tail words are known only
// when the command line is read.
#include "tools/qzw/call_invoke.h"

#include <ffi.h>

#include <vector>

namespace qzw::call::detail {

void CallVariadic(FARPROC proc, std::size_t fixed_count, void* const* fixed, const Extra* extra,
                  std::size_t extra_count, std::size_t result_size, bool result_signed,
                  std::int64_t* result) {
    std::size_t total = fixed_count + extra_count;
    std::vector<ffi_type*> types(total);
    std::vector<void*> values(total);
    // Default argument promotions: the tail holds ints, 32-bit integers (int on this
    // host), pointers and doubles.
    std::vector<int> ints(extra_count);
    std::vector<void*> pointers(extra_count);
    std::vector<double> doubles(extra_count);
    for (std::size_t i = 0; i < fixed_count; ++i) {
        types[i] = &ffi_type_pointer;
        values[i] = const_cast<void**>(&fixed[i]);
    }
    for (std::size_t i = 0; i < extra_count; ++i) {
        std::size_t k = fixed_count + i;
        switch (extra[i].type) {
        case Extra::Type::Int:
        case Extra::Type::Long:
            static_assert(sizeof(int) == sizeof(std::int32_t));
            ints[i] = static_cast<int>(static_cast<std::int32_t>(extra[i].integer));
            types[k] = &ffi_type_sint;
            values[k] = &ints[i];
            break;
        case Extra::Type::Pointer:
            pointers[i] = extra[i].pointer;
            types[k] = &ffi_type_pointer;
            values[k] = &pointers[i];
            break;
        case Extra::Type::Double:
            doubles[i] = extra[i].number;
            types[k] = &ffi_type_double;
            values[k] = &doubles[i];
            break;
        }
    }
    ffi_type* rtype = &ffi_type_sint32;
    if (result_size == 2) rtype = result_signed ? &ffi_type_sint16 : &ffi_type_uint16;
    if (result_size == 4 && !result_signed) rtype = &ffi_type_uint32;
    ffi_cif cif;
    if (ffi_prep_cif_var(&cif, FFI_DEFAULT_ABI, unsigned(fixed_count), unsigned(total), rtype,
                         types.data()) != FFI_OK) {
        *result = 0;
        return;
    }
    ffi_arg r = 0; // integer results come back widened to a register
    ffi_call(&cif, proc, &r, values.data());
    *result = result_signed ? std::int64_t(static_cast<ffi_sarg>(r)) : std::int64_t(r);
}

} // namespace qzw::call::detail
