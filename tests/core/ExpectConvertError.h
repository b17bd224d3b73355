#pragma once

#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

namespace qxtest {

// Expects fn to throw EConvertError with exactly the given text. A failure names the line that
// called, as well as the line here.
template <typename Fn>
void expectConvertError(Fn fn, const std::string& text,
                        std::source_location where = std::source_location::current())
{
    const testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                                     "expected EConvertError");
    try {
        fn();
        ADD_FAILURE() << "no EConvertError, expected \"" << text << "\"";
    } catch (const core::EConvertError& e) {
        EXPECT_EQ(text, e.what());
    }
}

} // namespace qxtest
