#pragma once
// Lets gtest print a Status (its kind and message) when an expectation on one fails.

#include "status.h"

#include <ostream>

namespace corvanta {

inline void PrintTo(const Status& status, std::ostream* out) {
    *out << "Status(" << static_cast<int>(status.code()) << ", \"" << status.message().toStdString() << "\")";
}

}  // namespace corvanta
