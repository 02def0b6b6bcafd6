// flecs::world: owns a world (or views one), and creates entities, queries, systems.
#pragma once

namespace flecs {

// Holds a raw world pointer and whether this object finalises it; copying is deleted so at most
// one object owns a world.
struct world {
    // Creates a world with every builtin and binds the library's own types.
    world() : world_(ecs_init()), owned_(true) {
        // Binds the type index of each of the library's own C structs to the component id the
        // world already has for it.
        flecs_cpp_type_id_set(world_, _::type<EcsComponent>::index(), ecs_id(EcsComponent));
        flecs_cpp_type_id_set(world_, _::type<EcsIdentifier>::index(), ecs_id(EcsIdentifier));
        flecs_cpp_type_id_set(world_, _::type<EcsPoly>::index(), ecs_id(EcsPoly));
        flecs_cpp_type_id_set(world_, _::type<EcsRest>::index(), ecs_id(EcsRest));
    }
    // A view of a world owned elsewhere.
    explicit world(world_t *w) : world_(w), owned_(false) {}
    world(const world &) = delete;
    world &operator=(const world &) = delete;
    // The source is left null and not owning, so its destructor does nothing.
    world(world &&o) noexcept : world_(o.world_), owned_(o.owned_) {
        o.world_ = nullptr;
        o.owned_ = false;
    }
    world &operator=(world &&o) noexcept {
        // The self-move check keeps an owned world from being finalised and then kept; the current
        // world is finalised before the other is taken.
        if (this != &o) {
            if (owned_ && world_) ecs_fini(world_);
            world_ = o.world_;
            owned_ = o.owned_;
            o.world_ = nullptr;
            o.owned_ = false;
        }
        return *this;
    }
    ~world() {
        // Only an owning object finalises; views and moved-from objects leave the world alone.
        if (owned_ && world_) ecs_fini(world_);
    }

    world_t *c_ptr() const { return world_; }
    // The implicit conversion lets a flecs::world go straight to C functions taking world_t*.
    operator world_t *() const { return world_; }

    bool progress(ftime_t delta_time = 0) const { return ecs_progress(world_, delta_time); }
    void quit() const { ecs_quit(world_); }
    bool should_quit() const { return ecs_should_quit(world_); }
    ftime_t delta_time() const { return ecs_get_world_info(world_)->delta_time; }
    bool defer_begin() const { return ecs_defer_begin(world_); }
    bool defer_end() const { return ecs_defer_end(world_); }
    bool is_deferred() const { return ecs_is_deferred(world_); }

    template <typename T> flecs::component<T> component() const { return flecs::component<T>(world_); }

    // Each call makes a new unnamed entity.
    flecs::entity entity() const { return flecs::entity(world_, ecs_new(world_)); }
    // The entity of that name (a "::" path), created when missing.
    flecs::entity entity(const char *name) const { return flecs::entity(world_, _::named_entity(world_, name)); }
    // The entity of T's component id; the singleton methods below work on it.
    template <typename T> flecs::entity entity() const { return flecs::entity(world_, _::type_id<T>(world_)); }
    flecs::entity lookup(const char *path, bool search_path = true) const {
        // A path is first looked up from the root with "::" separators; with search_path, a miss
        // is retried directly under EcsFlecsCore. Both failing gives an entity with id 0.
        entity_t e = ecs_lookup_path_w_sep(world_, 0, path, "::", "::", search_path);
        if (!e && search_path) e = ecs_lookup_path_w_sep(world_, EcsFlecsCore, path, "::", "::", false);
        return flecs::entity(world_, e);
    }

    // Singletons: the component's own entity holds the value.
    template <typename T, std::enable_if_t<!std::is_lvalue_reference_v<T>, int> = 0>
    const world &set(T &&value) const {
        // The enable_if sends lvalues to the const T& overload; base_t strips T to the component
        // type.
        entity<_::base_t<T>>().set(std::move(value));
        return *this;
    }
    template <typename T> const world &set(const T &value) const {
        entity<T>().set(value);
        return *this;
    }
    // Each forwards to the method of the same name on entity<T>().
    template <typename T> const T *get() const { return entity<T>().template get<T>(); }
    template <typename T> T *get_mut() const { return entity<T>().template get_mut<T>(); }
    template <typename T> T &ensure() const { return entity<T>().template ensure<T>(); }
    template <typename T> void modified() const { entity<T>().template modified<T>(); }
    template <typename T> bool has() const { return entity<T>().template has<T>(); }
    template <typename T> void add() const { entity<T>().template add<T>(); }
    template <typename T> void remove() const { entity<T>().template remove<T>(); }

    template <typename... Ts> flecs::query_builder<Ts...> query_builder(const char *name = nullptr) const {
        return flecs::query_builder<Ts...>(world_, name);
    }
    template <typename... Ts> flecs::query<Ts...> query(const char *name = nullptr) const {
        // query builds at once; query_builder returns the builder for further terms first.
        return flecs::query_builder<Ts...>(world_, name).build();
    }
    template <typename... Ts> flecs::system_builder<Ts...> system(const char *name = nullptr) const {
        // The builder creates the system's entity in its constructor, so a builder never given
        // each() still leaves an entity in the OnUpdate phase.
        return flecs::system_builder<Ts...>(world_, name);
    }

private:
    // Null after this world was moved from.
    world_t *world_;
    bool owned_;
};

// Both return non-owning views, so destroying them never finalises the world.
inline flecs::world entity::world() const { return flecs::world(world_); }
inline flecs::world iter::world() const { return flecs::world(it_->world); }

} // namespace flecs
