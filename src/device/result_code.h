#pragma once
// The number behind a result code of the device operations, for the messages and logs that print
// it ("error 2") and for the places that keep the last result of any operation.

#include <type_traits>

namespace corvanta {

template <typename Result>
requires std::is_enum_v<Result>
constexpr int ResultCode(Result result) { return static_cast<int>(result); }

}  // namespace corvanta
