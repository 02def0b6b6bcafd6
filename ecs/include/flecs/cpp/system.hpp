// System builder and flecs::system.
#pragma once

namespace flecs {

struct system : entity {
    system() = default;
    system(world_t *world, entity_t id) : entity(world, id) {}
    void run(ftime_t delta_time = 0, void *param = nullptr) const { ecs_run(world_, id_, delta_time, param); }
};

namespace _ {

// The callback and its captures, in one block from the library's allocator that the
// system owns.
template <typename Func, typename... Ts>
struct each_delegate {
    Func func;
    static void run(ecs_iter_t *it) {
        auto *self = static_cast<each_delegate *>(it->callback_ctx);
        each_invoker<Func, Ts...>::invoke(self->func, it);
    }
    static void free(void *ptr) {
        auto *self = static_cast<each_delegate *>(ptr);
        self->~each_delegate();
        ecs_os_free(ptr);
    }
};

} // namespace _

template <typename... Ts>
class system_builder : public _::term_builder<system_builder<Ts...>> {
    using base = _::term_builder<system_builder<Ts...>>;

public:
    // Creates the system's entity at once, in the default phase OnUpdate.
    explicit system_builder(world_t *world, const char *name = nullptr) : base(world) {
        this->template add_terms<Ts...>();
        entity_ = name ? _::named_entity(world, name) : ecs_new(world);
        ecs_add_id(world, entity_, ecs_pair(EcsDependsOn, EcsOnUpdate));
        ecs_add_id(world, entity_, EcsOnUpdate);
    }

    // Moves the system to another phase: drops the current DependsOn pair and its
    // tag, then adds the new pair and tag.
    system_builder &kind(entity_t phase) {
        entity_t current = ecs_get_target(this->world_, entity_, EcsDependsOn, 0);
        if (current) {
            ecs_remove_id(this->world_, entity_, ecs_pair(EcsDependsOn, current));
            ecs_remove_id(this->world_, entity_, current);
        }
        if (phase) {
            ecs_add_id(this->world_, entity_, ecs_pair(EcsDependsOn, phase));
            ecs_add_id(this->world_, entity_, phase);
        }
        return *this;
    }
    system_builder &ctx(void *ctx) {
        ctx_ = ctx;
        return *this;
    }

    template <typename Func> flecs::system each(Func &&func) {
        using Delegate = _::each_delegate<std::decay_t<Func>, Ts...>;
        void *block = ecs_os_malloc((ecs_size_t)sizeof(Delegate));
        new (block) Delegate{std::forward<Func>(func)};
        ecs_system_desc_t desc{};
        desc.entity = entity_;
        desc.query = this->desc_;
        desc.callback = &Delegate::run;
        desc.callback_ctx = block;
        desc.callback_ctx_free = &Delegate::free;
        desc.ctx = ctx_;
        return flecs::system(this->world_, ecs_system_init(this->world_, &desc));
    }

private:
    entity_t entity_ = 0;
    void *ctx_ = nullptr;
};

} // namespace flecs
