// flecs::iter: the view of one result that system and query callbacks receive.
#pragma once

namespace flecs {

class iter {
public:
    explicit iter(ecs_iter_t *it) : it_(it) {}
    ftime_t delta_time() const { return it_->delta_time; }
    ftime_t delta_system_time() const { return it_->delta_system_time; }
    size_t count() const { return (size_t)it_->count; }
    flecs::entity entity(size_t row) const { return flecs::entity(it_->world, it_->entities[row]); }
    flecs::entity system() const { return flecs::entity(it_->world, it_->system); }
    flecs::world world() const;
    ecs_iter_t *c_ptr() const { return it_; }
    int8_t field_count() const { return it_->field_count; }
    bool is_set(int8_t index) const { return ecs_field_is_set(it_, index); }
    id_t id(int8_t index) const { return ecs_field_id(it_, index); }
    flecs::entity src(int8_t index) const { return flecs::entity(it_->world, ecs_field_src(it_, index)); }
    void *param() const { return it_->param; }

private:
    ecs_iter_t *it_;
};

namespace _ {

// How a query's template argument becomes a term and a callback parameter:
// `const T` reads (In), `T&` reads and writes (InOut), `T` is the default access,
// `T*` is optional. An empty type has no storage: its field is passed by value.
template <typename T>
struct term_traits {
    using base = base_t<T>;
    static constexpr bool is_pointer = std::is_pointer_v<std::remove_reference_t<T>>;
    static constexpr bool is_const = std::is_const_v<std::remove_pointer_t<std::remove_reference_t<T>>>;
    static constexpr bool is_empty = std::is_empty_v<base>;
    static constexpr int16_t inout = is_const ? EcsIn : (std::is_reference_v<T> ? EcsInOut : EcsInOutDefault);
    static constexpr int16_t oper = is_pointer ? EcsOptional : EcsAnd;
    using value_t = std::conditional_t<is_const, const base, base>;
    using param_t = std::conditional_t<is_pointer, value_t *, std::conditional_t<is_empty, base, value_t &>>;

    static param_t get(void *ptr, bool self, int32_t row) {
        value_t *values = static_cast<value_t *>(ptr);
        if constexpr (is_pointer) {
            return values ? &values[self ? row : 0] : nullptr;
        } else if constexpr (is_empty) {
            return base{};
        } else {
            return values[self ? row : 0];
        }
    }
};

// Whether a callback declares a `T&` parameter for an empty type, which can't bind to
// the value such a field is passed as. Generic callbacks declare nothing to check.
template <typename Arg>
inline constexpr bool is_mutable_empty_ref_v = std::is_lvalue_reference_v<Arg> &&
                                               !std::is_const_v<std::remove_reference_t<Arg>> &&
                                               std::is_empty_v<std::remove_reference_t<Arg>>;
template <typename... Args> constexpr bool any_mutable_empty_ref(arg_list<Args...>) {
    return (is_mutable_empty_ref_v<Args> || ...);
}
template <typename Func> constexpr bool takes_empty_type_by_mutable_ref() {
    if constexpr (std::is_pointer_v<Func> || requires { &Func::operator(); })
        return any_mutable_empty_ref(typename callable_args<Func>::type{});
    else
        return false;
}

// Calls a callback once per entity of a result, in one of three forms:
// (T&...), (flecs::entity, T&...), (flecs::iter&, size_t row, T&...).
template <typename Func, typename... Ts>
struct each_invoker {
    static constexpr bool iter_form = std::is_invocable_v<Func &, flecs::iter &, size_t, typename term_traits<Ts>::param_t...>;
    static constexpr bool entity_form = std::is_invocable_v<Func &, flecs::entity, typename term_traits<Ts>::param_t...>;
    static constexpr bool plain_form = std::is_invocable_v<Func &, typename term_traits<Ts>::param_t...>;
    static constexpr bool empty_by_mutable_ref = takes_empty_type_by_mutable_ref<Func>();
    static_assert(!empty_by_mutable_ref,
                  "an empty type (a tag) has no storage to refer to: take it as `const T&` or by value, not as `T&`");
    static_assert(empty_by_mutable_ref || iter_form || entity_form || plain_form,
                  "callback parameters do not match the query's components");

    static void invoke(Func &func, ecs_iter_t *it) { invoke_fields(func, it, std::index_sequence_for<Ts...>{}); }

    template <size_t... I>
    static void invoke_fields(Func &func, ecs_iter_t *it, std::index_sequence<I...>) {
        [[maybe_unused]] void *ptrs[] = {it->ptrs[I]..., nullptr};
        [[maybe_unused]] bool self[] = {(it->sources[I] == 0)..., true};
        // A result without $this (all terms on fixed sources) is visited once.
        int32_t count = it->count ? it->count : (it->table ? 0 : 1);
        if constexpr (iter_form) {
            flecs::iter view(it);
            for (int32_t row = 0; row < count; row++)
                func(view, (size_t)row, term_traits<Ts>::get(ptrs[I], self[I], row)...);
        } else if constexpr (entity_form) {
            for (int32_t row = 0; row < count; row++)
                func(flecs::entity(it->world, it->entities ? it->entities[row] : 0),
                     term_traits<Ts>::get(ptrs[I], self[I], row)...);
        } else if constexpr (plain_form) {
            for (int32_t row = 0; row < count; row++) func(term_traits<Ts>::get(ptrs[I], self[I], row)...);
        }
    }
};

} // namespace _
} // namespace flecs
