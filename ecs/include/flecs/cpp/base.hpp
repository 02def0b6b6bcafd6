// C++ basics: names of ids and types, strings, and per-type component registration
// with lifecycle hooks chosen from the type's traits.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

// Support functions of the typed interface (defined in the library).
int32_t flecs_cpp_type_index_next();
// Returns the id cached for a type index in this world's slot; type<T>::id treats a 0 result as
// "not registered here yet" and registers the type.
ecs_entity_t flecs_cpp_type_id(const ecs_world_t *world, int32_t index);
void flecs_cpp_type_id_set(ecs_world_t *world, int32_t index, ecs_entity_t id);
// Receives a size and alignment of 0 for empty types, and then null hooks (see register_type). The
// returned id is what type<T> caches in the world slot.
ecs_entity_t flecs_cpp_component_register(ecs_world_t *world, const char *name, ecs_size_t size,
                                          ecs_size_t alignment, bool explicit_registration,
                                          const ecs_type_hooks_t *hooks);
// ecs_set_id that move-assigns from `ptr` (left moved-from, still to be destroyed by
// the caller).
void flecs_cpp_set_move(ecs_world_t *world, ecs_entity_t entity, ecs_id_t id, size_t size, void *ptr);
// Fills ptrs with one pointer per id, in the same order as ids. entity::insert_impl hands each
// pointer to the callable, and a null slot is replaced by empty_value.
void flecs_cpp_insert(ecs_world_t *world, ecs_entity_t entity, int32_t count, const ecs_id_t *ids, void **ptrs);
// flecs::query uses this pair as a reference count: each handle that claims must release exactly
// once in its destructor.
void flecs_query_claim(ecs_query_t *query);
void flecs_query_release(ecs_query_t *query);

namespace flecs {

using world_t = ecs_world_t;
using entity_t = ecs_entity_t;
using id_t = ecs_id_t;
using ftime_t = ecs_ftime_t;
using iter_t = ecs_iter_t;
using query_t = ecs_query_t;
using type_t = ecs_type_t;
using table_t = ecs_table_t;

using Component = EcsComponent;
using Identifier = EcsIdentifier;
using Poly = EcsPoly;
using Rest = EcsRest;

// C++ names for the built-in entities, usable wherever an entity_t is expected, for example
// entity::add(flecs::ChildOf, parent).
inline constexpr entity_t World = EcsWorld;
inline constexpr entity_t Module = EcsModule;
inline constexpr entity_t Prefab = EcsPrefab;
inline constexpr entity_t Disabled = EcsDisabled;
inline constexpr entity_t IsA = EcsIsA;
inline constexpr entity_t ChildOf = EcsChildOf;
inline constexpr entity_t DependsOn = EcsDependsOn;
inline constexpr entity_t OnInstantiate = EcsOnInstantiate;
inline constexpr entity_t Override = EcsOverride;
inline constexpr entity_t Inherit = EcsInherit;
inline constexpr entity_t DontInherit = EcsDontInherit;
inline constexpr entity_t Wildcard = EcsWildcard;
inline constexpr entity_t Any = EcsAny;
inline constexpr entity_t This = EcsThis;
inline constexpr entity_t Query = EcsQuery;
inline constexpr entity_t Name = EcsName;
inline constexpr entity_t Symbol = EcsSymbol;
inline constexpr entity_t System = EcsSystem;
inline constexpr entity_t Phase = EcsPhase;
inline constexpr entity_t OnStart = EcsOnStart;
inline constexpr entity_t PreFrame = EcsPreFrame;
inline constexpr entity_t OnLoad = EcsOnLoad;
inline constexpr entity_t PostLoad = EcsPostLoad;
inline constexpr entity_t PreUpdate = EcsPreUpdate;
inline constexpr entity_t OnUpdate = EcsOnUpdate;
inline constexpr entity_t OnValidate = EcsOnValidate;
inline constexpr entity_t PostUpdate = EcsPostUpdate;
inline constexpr entity_t PreStore = EcsPreStore;
inline constexpr entity_t OnStore = EcsOnStore;
inline constexpr entity_t PostFrame = EcsPostFrame;

// Values for the inout and oper fields of a query term, the same ones term_builder writes.
inline constexpr int16_t InOutDefault = EcsInOutDefault;
inline constexpr int16_t InOutNone = EcsInOutNone;
inline constexpr int16_t InOut = EcsInOut;
inline constexpr int16_t In = EcsIn;
inline constexpr int16_t Out = EcsOut;
inline constexpr int16_t And = EcsAnd;
inline constexpr int16_t Not = EcsNot;
inline constexpr int16_t Optional = EcsOptional;

// A string owned by the library's allocator.
class string {
public:
    string() = default;
    // Takes ownership: the destructor passes the pointer to ecs_os_free, so it must come from the
    // library's allocator.
    explicit string(char *owned) : str_(owned) {}
    // Duplicates the buffer so that each object frees only its own copy.
    string(const string &o) : str_(ecs_os_strdup(o.str_)) {}
    // Leaves the source null so that only this object frees the buffer.
    string(string &&o) noexcept : str_(o.str_) { o.str_ = nullptr; }
    // Copy-and-swap. The parameter is built by the copy or move constructor, and the old buffer
    // leaves with it when it is destroyed at the end of the call.
    string &operator=(string o) noexcept {
        std::swap(str_, o.str_);
        return *this;
    }
    ~string() { ecs_os_free(str_); }
    // A null buffer reads as "", so callers never get a null pointer from c_str or the conversion.
    const char *c_str() const { return str_ ? str_ : ""; }
    size_t size() const { return str_ ? std::strlen(str_) : 0; }
    size_t length() const { return size(); }
    operator const char *() const { return c_str(); }
    // A null argument compares as "", so a default-constructed string equals both nullptr and "".
    bool operator==(const char *o) const { return std::strcmp(c_str(), o ? o : "") == 0; }
    bool operator!=(const char *o) const { return !(*this == o); }
    bool operator==(const string &o) const { return *this == o.c_str(); }
    bool operator!=(const string &o) const { return !(*this == o); }

private:
    char *str_ = nullptr;
};

// A string the world owns (an entity's name).
class string_view {
public:
    string_view() = default;
    // Only borrows the pointer. Nothing is copied or freed, unlike flecs::string.
    explicit string_view(const char *s) : str_(s) {}
    const char *c_str() const { return str_ ? str_ : ""; }
    size_t size() const { return str_ ? std::strlen(str_) : 0; }
    size_t length() const { return size(); }
    operator const char *() const { return c_str(); }
    bool operator==(const char *o) const { return std::strcmp(c_str(), o ? o : "") == 0; }
    bool operator!=(const char *o) const { return !(*this == o); }

private:
    const char *str_ = nullptr;
};

namespace _ {

// The C++ name of T, "ns::Type" for a type in a namespace.
template <typename T>
struct type_name_of {
    // Takes the text after "T = " up to the first ';' or ']', or to the end if neither follows.
    // Example: "... get() [with T = ns::Pos]" yields "ns::Pos". A leading "struct " or "class " is
    // then stripped, so "struct Pos" yields "Pos". Without "T = " the result is "Unknown".
    static std::string parse(const char *pretty) {
        std::string s(pretty);
        size_t start = s.find("T = ");
        if (start == std::string::npos) return "Unknown";
        start += 4;
        size_t end = s.find_first_of(";]", start);
        std::string name = s.substr(start, end - start);
        for (const char *prefix : {"struct ", "class "})
            if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
        return name;
    }
    static const char *get() {
        // A function-local static, so the signature is parsed once per T. The returned pointer
        // stays valid for the rest of the program.
        static const std::string name = parse(__PRETTY_FUNCTION__);
        return name.c_str();
    }
};

// Prints the message to stderr and ends the process. Every illegal_* hook ends here.
[[noreturn]] inline void illegal_hook(const char *what) {
    std::fputs(what, stderr);
    std::abort();
}

// Placement-new on raw memory: count objects are constructed in place and nothing is assigned.
template <typename T> void ctor_hook(void *ptr, int32_t count, const ecs_type_info_t *) {
    T *p = static_cast<T *>(ptr);
    for (int32_t i = 0; i < count; i++) new (&p[i]) T();
}
template <typename T> void dtor_hook(void *ptr, int32_t count, const ecs_type_info_t *) {
    T *p = static_cast<T *>(ptr);
    for (int32_t i = 0; i < count; i++) p[i].~T();
}
// Assigns into count objects that are already constructed. copy_ctor_hook is the variant for raw
// destination memory.
template <typename T> void copy_hook(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    const T *s = static_cast<const T *>(src);
    for (int32_t i = 0; i < count; i++) d[i] = s[i];
}
template <typename T> void copy_ctor_hook(void *dst, const void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    const T *s = static_cast<const T *>(src);
    for (int32_t i = 0; i < count; i++) new (&d[i]) T(s[i]);
}
// Move-assigns into constructed destinations. The sources stay alive in a moved-from state and
// still need destroying.
template <typename T> void move_hook(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    T *s = static_cast<T *>(src);
    for (int32_t i = 0; i < count; i++) d[i] = std::move(s[i]);
}
// Constructs the destinations in raw memory from moved sources. The sources stay constructed.
template <typename T> void move_ctor_hook(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    T *s = static_cast<T *>(src);
    for (int32_t i = 0; i < count; i++) new (&d[i]) T(std::move(s[i]));
}
// Moves each element into raw memory and then destroys the source, so afterwards src holds no live
// objects.
template <typename T> void ctor_move_dtor_hook(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    T *s = static_cast<T *>(src);
    for (int32_t i = 0; i < count; i++) {
        new (&d[i]) T(std::move(s[i]));
        s[i].~T();
    }
}
// Like ctor_move_dtor_hook, but the destinations are already constructed, so it move-assigns
// instead of constructing.
template <typename T> void move_dtor_hook(void *dst, void *src, int32_t count, const ecs_type_info_t *) {
    T *d = static_cast<T *>(dst);
    T *s = static_cast<T *>(src);
    for (int32_t i = 0; i < count; i++) {
        d[i] = std::move(s[i]);
        s[i].~T();
    }
}
// Registered in place of a real hook when T lacks the operation, so a call ends the process
// instead of doing the wrong thing.
inline void illegal_ctor(void *, int32_t, const ecs_type_info_t *) { illegal_hook("type is not default constructible\n"); }
inline void illegal_copy(void *, const void *, int32_t, const ecs_type_info_t *) { illegal_hook("type is not copyable\n"); }
inline void illegal_move(void *, void *, int32_t, const ecs_type_info_t *) { illegal_hook("type is not movable\n"); }

// Hooks from the type's traits: none for a trivial type; otherwise each kind whose
// operation is not trivial.
template <typename T>
ecs_type_hooks_t hooks_of() {
    // Every field starts zeroed, so a kind the checks below skip has no hook and no flag. A
    // trivial type returns all zeros.
    ecs_type_hooks_t h{};
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        if constexpr (std::is_default_constructible_v<T>)
            h.ctor = ctor_hook<T>;
        else {
            h.ctor = illegal_ctor;
            // The flag goes with the aborting hook, so the kind is marked illegal as well as
            // failing when called.
            h.flags |= ECS_TYPE_HOOK_CTOR_ILLEGAL;
        }
    }
    if constexpr (!std::is_trivially_destructible_v<T>) h.dtor = dtor_hook<T>;
    // Copy assignment and copy construction are judged together. Example: a type with a user copy
    // constructor but deleted copy assignment gets illegal hooks for both kinds, even though it
    // can be copy-constructed.
    if constexpr (!std::is_trivially_copy_assignable_v<T> || !std::is_trivially_copy_constructible_v<T>) {
        if constexpr (std::is_copy_assignable_v<T> && std::is_copy_constructible_v<T>) {
            // When both copies exist, only the non-trivial ones get hooks. A type with custom
            // assignment but a trivial copy constructor gets copy and no copy_ctor.
            if constexpr (!std::is_trivially_copy_assignable_v<T>) h.copy = copy_hook<T>;
            if constexpr (!std::is_trivially_copy_constructible_v<T>) h.copy_ctor = copy_ctor_hook<T>;
        } else {
            h.copy = illegal_copy;
            h.copy_ctor = illegal_copy;
            h.flags |= ECS_TYPE_HOOK_COPY_ILLEGAL;
        }
    }
    if constexpr (!std::is_trivially_move_constructible_v<T> || !std::is_trivially_move_assignable_v<T>) {
        // Move construction and move assignment also count as available when they bind to the copy
        // operations, so a copy-only type gets move hooks that copy. All four move kinds are set
        // together.
        if constexpr (std::is_move_constructible_v<T> && std::is_move_assignable_v<T>) {
            h.move = move_hook<T>;
            h.move_ctor = move_ctor_hook<T>;
            h.ctor_move_dtor = ctor_move_dtor_hook<T>;
            h.move_dtor = move_dtor_hook<T>;
        } else {
            h.move = illegal_move;
            h.move_ctor = illegal_move;
            h.ctor_move_dtor = illegal_move;
            h.move_dtor = illegal_move;
            h.flags |= ECS_TYPE_HOOK_MOVE_ILLEGAL;
        }
    }
    return h;
}

// Per-type ids, cached per world: a process-wide index per type, a per-world slot.
template <typename T>
struct type {
    // Keeps one instantiation per plain type. Callers strip references, pointers and cv through
    // base_t first.
    static_assert(std::is_same_v<T, std::remove_cv_t<std::remove_reference_t<T>>>, "use the plain type");

    // Assigned once per T for the whole process, on the first call. Every world uses the same
    // index and stores its own id under it.
    static int32_t index() {
        static const int32_t i = flecs_cpp_type_index_next();
        return i;
    }
    // An empty type registers with size and alignment 0 even though sizeof gives at least 1.
    // Example: struct Tag {} registers as 0 and 0.
    static constexpr ecs_size_t size() { return std::is_empty_v<T> ? 0 : (ecs_size_t)sizeof(T); }
    static constexpr ecs_size_t alignment() { return std::is_empty_v<T> ? 0 : (ecs_size_t)alignof(T); }

    // Hooks are passed only when size() is non-zero, so tags never get lifecycle hooks. The
    // resulting id is cached in the world slot, so later id() calls skip registration.
    static entity_t register_type(world_t *world, bool explicit_registration) {
        ecs_type_hooks_t hooks = hooks_of<T>();
        entity_t e = flecs_cpp_component_register(world, type_name_of<T>::get(), size(), alignment(),
                                                  explicit_registration, size() ? &hooks : nullptr);
        flecs_cpp_type_id_set(world, index(), e);
        return e;
    }
    // The type's id in this world, registered on first use.
    static entity_t id(world_t *world) {
        // A 0 result means this world has not cached the type yet, and the first use registers it
        // implicitly, with explicit_registration set to false.
        entity_t e = flecs_cpp_type_id(world, index());
        return e ? e : register_type(world, false);
    }
};

// Strips the reference first, then the pointer, then cv. Example: const Pos *& becomes const Pos
// *, then const Pos, then Pos.
template <typename T> using base_t = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<T>>>;

// Every spelling of a type shares one id per world: Pos, const Pos &, Pos & and Pos * all resolve
// to type<Pos>.
template <typename T> entity_t type_id(world_t *world) { return type<base_t<T>>::id(world); }

// A reference for an empty type's field, which has no storage.
template <typename T> T &empty_value() {
    // One zeroed, suitably aligned buffer per T. Every reference returned for T aliases the same
    // bytes.
    alignas(T) static unsigned char storage[sizeof(T)] = {};
    return *reinterpret_cast<T *>(storage);
}

// Argument types of a callable.
template <typename... Args> struct arg_list {};
// Functors and lambdas recurse on the type of their operator(). A generic lambda or an overloaded
// operator() has no single member pointer, so no specialization applies.
template <typename F> struct callable_args : callable_args<decltype(&F::operator())> {};
template <typename C, typename R, typename... Args>
struct callable_args<R (C::*)(Args...) const> { using type = arg_list<Args...>; };
template <typename C, typename R, typename... Args>
struct callable_args<R (C::*)(Args...)> { using type = arg_list<Args...>; };
template <typename R, typename... Args>
struct callable_args<R (*)(Args...)> { using type = arg_list<Args...>; };
// Since C++17, noexcept is part of a function type, so the noexcept forms need their own
// specializations.
template <typename C, typename R, typename... Args>
struct callable_args<R (C::*)(Args...) const noexcept> { using type = arg_list<Args...>; };
template <typename C, typename R, typename... Args>
struct callable_args<R (C::*)(Args...) noexcept> { using type = arg_list<Args...>; };
template <typename R, typename... Args>
struct callable_args<R (*)(Args...) noexcept> { using type = arg_list<Args...>; };

} // namespace _

} // namespace flecs
