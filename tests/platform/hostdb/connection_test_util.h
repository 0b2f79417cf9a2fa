#pragma once
// Small helpers of the connection and procedure tests.
#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"

#include <gtest/gtest.h>

namespace kv::hostdbtest {

inline ::testing::AssertionResult sameVariant(const char* actualExpr, const char* expectedExpr,
                                              const Variant& actual, const Variant& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpr << " is " << actual.debugText().toStdString() << ", expected " << expectedExpr
           << " = " << expected.debugText().toStdString();
}

// The error text a call throws as kv::Error ("" when it throws nothing).
template <typename F>
QString errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.description();
    }
    return QString();
}

inline std::shared_ptr<SqliteConnection> memoryDb(SqliteConnection::Options o = {}) {
    return SqliteConnection::open(o);
}

}  // namespace kv::hostdbtest

#define EXPECT_VARIANT(actual, expected) EXPECT_PRED_FORMAT2(::kv::hostdbtest::sameVariant, actual, expected)
