/*
 * Runs an action and fails the test unless it throws ExceptionType with the expected message.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

// Checks that action raises exactly ExceptionType with exactly this message.
template <class ExceptionType, class Action>
void ExpectRaises(Action&& action, const std::string& message)
{
    try {
        action();
    } catch (const ExceptionType& error) {
        // ExceptionType must offer Message(), comparable with std::string.
        EXPECT_EQ(error.Message(), message);
        return;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "raised another exception: " << error.what();
        return;
    }
    ADD_FAILURE() << "raised nothing";
}

// SCOPED_TRACE names the statement in any failure; do/while makes the macro one statement.
#define EXPECT_RAISES(statement, ExceptionType, message)                                                     \
    do {                                                                                                     \
        SCOPED_TRACE(#statement);                                                                            \
        ExpectRaises<ExceptionType>([&] { statement; }, message);                                            \
    } while (false)
