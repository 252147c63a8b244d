// Runs one step of a fuzz target on damaged input. An error raised by the
// library's throw routines (a plain runtime, logic or domain error (a value
// that converts to no number), or one of its own exceptions) is the reader's
// answer to bad data. Any other exception
// escaping (an index out of range, a failed allocation) is a fault and stops
// the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "tovik/exception.h"

namespace kiln_fuzz {

template <class Step>
void expect_answer(Step step) {
    try {
        step();
    } catch (const tovik::Exception&) {
    } catch (const std::exception& e) {
        const std::type_info& type = typeid(e);
        if (type != typeid(std::runtime_error) && type != typeid(std::logic_error) &&
            type != typeid(std::domain_error)) {
            std::fprintf(stderr, "unexpected %s: %s\n", tovik::type_name_of(type).c_str(), e.what());
            std::abort();
        }
    }
}

}  // namespace kiln_fuzz
