/*
 * Gives each engine object a liveness token of its own and an id counted up from 1.
 */
#include "engine/Object.h"

namespace engine {
namespace {

std::uint64_t NextId() {
    static std::uint64_t last = 0;
    return ++last;
}

}  // namespace

Object::Object() : _life(std::make_shared<int>(0)), _id(NextId()) {}

Object::Object(const Object&) : Object() {}

Object::~Object() = default;

}  // namespace engine
