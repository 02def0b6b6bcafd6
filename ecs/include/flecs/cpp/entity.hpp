// flecs::entity: a world pointer and an id, cheap to copy.
#pragma once

namespace flecs {

// Forward-declared so entity::world() can name it as a return type.
struct world;

// The ids of an entity's table.
class type {
public:
    type() = default;
    // Keeps the pointer and copies nothing. A null type behaves as empty in count, begin and end.
    type(world_t *world, const ecs_type_t *t) : world_(world), type_(t) {}
    flecs::string str() const { return flecs::string(ecs_type_str(world_, type_)); }
    int32_t count() const { return type_ ? type_->count : 0; }
    // Requires a non-null type and an index in [0, count()).
    id_t get(int32_t index) const { return type_->array[index]; }
    const id_t *begin() const { return type_ ? type_->array : nullptr; }
    // A null type gives begin == end == nullptr, so a range-for loop runs zero times.
    const id_t *end() const { return type_ ? type_->array + type_->count : nullptr; }

private:
    world_t *world_ = nullptr;
    const ecs_type_t *type_ = nullptr;
};

struct entity {
    entity() = default;
    entity(world_t *world, entity_t id) : world_(world), id_(id) {}
    // Without a world, is_alive and is_valid return false, and calls that need a world get a null
    // world.
    explicit entity(entity_t id) : id_(id) {}

    entity_t id() const { return id_; }
    operator entity_t() const { return id_; }
    flecs::world world() const;

    bool is_alive() const { return world_ && ecs_is_alive(world_, id_); }
    bool is_valid() const { return world_ && ecs_is_valid(world_, id_); }
    // Tests only the id: entity(world, 0) is false and entity(5) is true, whether or not 5 is
    // alive.
    explicit operator bool() const { return id_ != 0; }
    // Compares ids only; the world pointers are ignored.
    bool operator==(const entity &o) const { return id_ == o.id_; }
    bool operator!=(const entity &o) const { return id_ != o.id_; }

    flecs::string_view name() const { return flecs::string_view(ecs_get_name(world_, id_)); }
    flecs::string_view symbol() const { return flecs::string_view(ecs_get_symbol(world_, id_)); }
    // Passes 0 as the parent, so the path is built from the root with the given separators.
    flecs::string path(const char *sep = "::", const char *init_sep = "::") const {
        return flecs::string(ecs_get_path_w_sep(world_, 0, id_, sep, init_sep));
    }
    const entity &set_name(const char *name) const {
        ecs_set_name(world_, id_, name);
        return *this;
    }
    flecs::type type() const { return flecs::type(world_, ecs_get_type(world_, id_)); }

    // ---- add / remove / has ----
    template <typename T> const entity &add() const { return add(_::type_id<T>(world_)); }
    // The methods are const because the handle itself never changes, only the world does.
    // Returning const entity & lets calls chain, even on temporaries.
    const entity &add(id_t id) const {
        ecs_add_id(world_, id_, id);
        return *this;
    }
    const entity &add(entity_t first, entity_t second) const { return add(ecs_pair(first, second)); }
    template <typename First> const entity &add(entity_t second) const {
        return add(ecs_pair(_::type_id<First>(world_), second));
    }
    template <typename First, typename Second> const entity &add() const {
        return add(ecs_pair(_::type_id<First>(world_), _::type_id<Second>(world_)));
    }
    // Adds the (IsA, base) pair; child_of below adds (ChildOf, parent) the same way.
    const entity &is_a(entity_t base) const { return add(EcsIsA, base); }
    const entity &child_of(entity_t parent) const { return add(EcsChildOf, parent); }

    template <typename T> const entity &remove() const { return remove(_::type_id<T>(world_)); }
    const entity &remove(id_t id) const {
        ecs_remove_id(world_, id_, id);
        return *this;
    }
    const entity &remove(entity_t first, entity_t second) const { return remove(ecs_pair(first, second)); }
    template <typename First> const entity &remove(entity_t second) const {
        return remove(ecs_pair(_::type_id<First>(world_), second));
    }

    template <typename T> bool has() const { return has(_::type_id<T>(world_)); }
    bool has(id_t id) const { return ecs_has_id(world_, id_, id); }
    bool has(entity_t first, entity_t second) const { return has(ecs_pair(first, second)); }
    template <typename First> bool has(entity_t second) const { return has(ecs_pair(_::type_id<First>(world_), second)); }
    template <typename T> bool owns() const { return owns(_::type_id<T>(world_)); }
    bool owns(id_t id) const { return ecs_owns_id(world_, id_, id); }
    bool owns(entity_t first, entity_t second) const { return owns(ecs_pair(first, second)); }

    // Returns the index-th target of rel. When there is none, the result's id is 0 and it tests
    // false.
    entity target(entity_t rel, int32_t index = 0) const {
        return entity(world_, ecs_get_target(world_, id_, rel, index));
    }
    template <typename Rel> entity target(int32_t index = 0) const { return target(_::type_id<Rel>(world_), index); }
    entity parent() const { return target(EcsChildOf); }

    // ---- values ----
    template <typename T, std::enable_if_t<!std::is_lvalue_reference_v<T>, int> = 0>
    const entity &set(T &&value) const {
        using U = _::base_t<T>;
        // Tags have no storage, so setting one just adds it. Only lvalue T is excluded from this
        // overload, which sends lvalues to set(const T &).
        if constexpr (std::is_empty_v<U>) {
            return add<U>();
        } else {
            // The value is moved into the component rather than copied. The caller's object is
            // then destroyed as usual.
            flecs_cpp_set_move(world_, id_, _::type_id<U>(world_), sizeof(U), &value);
            return *this;
        }
    }
    template <typename T> const entity &set(const T &value) const {
        if constexpr (std::is_empty_v<T>) {
            return add<T>();
        } else {
            ecs_set_id(world_, id_, _::type_id<T>(world_), sizeof(T), &value);
            return *this;
        }
    }
    template <typename First> const entity &set(entity_t second, const First &value) const {
        ecs_set_id(world_, id_, ecs_pair(_::type_id<First>(world_), second), sizeof(First), &value);
        return *this;
    }

    // Adds every missing component of the callable's parameters in one move, lets the
    // callable write them, then signals each as modified in parameter order.
    template <typename Func> const entity &insert(const Func &func) const {
        // The component types come from the callable's declared parameters, so a generic lambda
        // does not compile here.
        insert_impl(func, typename _::callable_args<Func>::type{});
        return *this;
    }

    template <typename T> const T *get() const {
        return static_cast<const T *>(ecs_get_id(world_, id_, _::type_id<T>(world_)));
    }
    template <typename T> T *get_mut() const {
        return static_cast<T *>(ecs_get_mut_id(world_, id_, _::type_id<T>(world_)));
    }
    // Adds the component if it is missing and returns a reference to it. Follow a write through
    // ensure or get_mut with modified<T>() to signal the change.
    template <typename T> T &ensure() const {
        return *static_cast<T *>(ecs_ensure_id(world_, id_, _::type_id<T>(world_)));
    }
    template <typename T> const entity &modified() const {
        ecs_modified_id(world_, id_, _::type_id<T>(world_));
        return *this;
    }

    const entity &enable() const {
        ecs_enable(world_, id_, true);
        return *this;
    }
    const entity &disable() const {
        ecs_enable(world_, id_, false);
        return *this;
    }
    // An entity counts as enabled exactly when it lacks the Disabled tag, which disable() adds
    // through ecs_enable.
    bool enabled() const { return !ecs_has_id(world_, id_, EcsDisabled); }
    void clear() const { ecs_clear(world_, id_); }
    // Deletes the entity. This handle keeps the stale id, and is_alive() reports false afterwards.
    void destruct() const { ecs_delete(world_, id_); }

    entity lookup(const char *path) const {
        // Resolves path relative to this entity, using "::" as the separator.
        return entity(world_, ecs_lookup_path_w_sep(world_, id_, path, "::", "::", false));
    }

protected:
    template <typename Func, typename... Args>
    void insert_impl(const Func &func, _::arg_list<Args...>) const {
        // Example: for a callable taking (Pos &p, Vel &v), n is 2 and ids is {id of Pos, id of
        // Vel}. It is called as func(*ptrs[0], *ptrs[1]), then modified is signalled for Pos, then
        // Vel.
        constexpr size_t n = sizeof...(Args);
        static_assert(n > 0, "insert needs at least one component parameter");
        // type_id strips the reference, so a Pos & parameter resolves to the id of Pos.
        ecs_id_t ids[n] = {_::type_id<Args>(world_)...};
        void *ptrs[n];
        flecs_cpp_insert(world_, id_, (int32_t)n, ids, ptrs);
        call_insert(func, ptrs, std::index_sequence_for<Args...>{}, _::arg_list<Args...>{});
        for (size_t i = 0; i < n; i++) ecs_modified_id(world_, id_, ids[i]);
    }
    template <typename Func, size_t... I, typename... Args>
    static void call_insert(const Func &func, void **ptrs, std::index_sequence<I...>, _::arg_list<Args...>) {
        func(deref<Args>(ptrs[I])...);
    }
    template <typename Arg> static std::remove_reference_t<Arg> &deref(void *ptr) {
        using U = std::remove_reference_t<Arg>;
        // A null pointer means the component has no storage, so a shared empty_value reference is
        // returned in its place.
        if (!ptr) return _::empty_value<U>();
        return *static_cast<U *>(ptr);
    }

    world_t *world_ = nullptr;
    entity_t id_ = 0;
};

// An entity that is a registered component of type T.
template <typename T>
struct component : entity {
    // Calls register_type with explicit_registration set to true on every construction, even when
    // the world already cached the id.
    explicit component(world_t *world) : entity(world, _::type<T>::register_type(world, true)) {}
};

} // namespace flecs
