// Class factories: every class stored polymorphically in object streams
// registers one factory under its stored name at start-up, and a stream
// that reads the name creates the object through it.
//
//   // in the class's header, at global scope:
//   TOVIK_CLASS_NAME(tovik::game::logic::Mission, tovik::class_names::mission)
//   // in one source file:
//   TOVIK_REGISTER_FACTORY(tovik::game::logic::Mission);
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "tovik/class_names.h"
#include "tovik/exception.h"

namespace tovik {

namespace io {
class Object;
}

class AbstractFactory {
public:
    // Registers the factory under `name` (a nonempty name only). A second
    // factory under a taken name is chained behind the first; lookups keep
    // giving the first.
    explicit AbstractFactory(std::string name);
    virtual ~AbstractFactory();
    AbstractFactory(const AbstractFactory&) = delete;
    AbstractFactory& operator=(const AbstractFactory&) = delete;

    // Raw storage of the size of one created object.
    virtual void* allocate() = 0;
    // Deletes what create_obj made (nothing for null).
    virtual void delete_obj(void* object) = 0;
    // A new default object. For classes of io::Object the address is that
    // of the io::Object part.
    virtual void* create_obj() = 0;
    virtual void uninitialized_copy(void* destination, const void* source) = 0;

    // For factories of raw blocks: the exact byte size a block must have
    // (0: any), and the object the block belongs to, by which the stream
    // checks that a block shared in the data belongs to the same object.
    virtual std::size_t raw_size() const { return 0; }
    virtual const io::Object* raw_owner() const { return nullptr; }

    const std::string& name() const { return m_name; }
    AbstractFactory* next() const { return m_next; }

private:
    std::string m_name;
    AbstractFactory* m_next = nullptr;
};

// The factory registered under `name`; when there is none, the name with the
// long namespace words shortened ("graphics::" to "g::" and so on) is tried.
AbstractFactory* find_factory(std::string_view name);

// The stored name registered for a class by its type, "" when none is.
const char* stored_class_name(const std::type_info& type);
// Records the stored name of a type (done by every Factory).
void register_class_name(const std::type_info& type, const char* name);

// The stored name of a type, bound by TOVIK_CLASS_NAME.
template <class T>
struct StoredClassName;

// Reports and throws a FactoryExc with `text`.
[[noreturn]] void throw_factory_exception(const std::string& text);

template <class T, int Kind = 3>
class Factory final : public AbstractFactory {
    static_assert(std::is_base_of_v<io::Object, T>, "stored classes derive from tovik::io::Object");

public:
    explicit Factory(const char* name = StoredClassName<T>::value) : AbstractFactory(name) {
        register_class_name(typeid(T), name);
    }

    void* allocate() override { return ::operator new(sizeof(T)); }
    // Deleted through T: io::Object may still be incomplete where this is read.
    void delete_obj(void* object) override { delete static_cast<T*>(static_cast<io::Object*>(object)); }
    void* create_obj() override { return static_cast<io::Object*>(new T()); }
    void uninitialized_copy(void* destination, const void* source) override {
        if (destination) new (destination) T(*static_cast<const T*>(static_cast<const io::Object*>(source)));
    }
};

}  // namespace tovik

#define TOVIK_CLASS_NAME(Type, text)                  \
    namespace tovik {                                 \
    template <>                                       \
    struct StoredClassName<Type> {                    \
        static constexpr const char* value = (text);  \
    };                                                \
    }

#define TOVIK_FACTORY_CONCAT2(a, b) a##b
#define TOVIK_FACTORY_CONCAT(a, b) TOVIK_FACTORY_CONCAT2(a, b)
#define TOVIK_REGISTER_FACTORY(Type) \
    static ::tovik::Factory<Type, 3> TOVIK_FACTORY_CONCAT(tovik_factory_, __COUNTER__)
