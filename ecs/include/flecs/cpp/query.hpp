// Query builders and flecs::query.
#pragma once

namespace flecs {

// Forward-declared so query_builder::build can return it.
template <typename... Ts> struct query;

namespace _ {

// Term editing shared by query and system builders. term_at(i) selects a term; the
// access and operator calls change the selected (or last added) term.
template <typename Self>
class term_builder {
public:
    // Selects a term by index. The modifiers below then change that term until with() selects the
    // newly added one. While current_ is -1, they change the last term added.
    Self &term_at(int32_t index) {
        current_ = index;
        return derived();
    }
    Self &in() { return inout_kind(EcsIn); }
    Self &out() { return inout_kind(EcsOut); }
    Self &inout() { return inout_kind(EcsInOut); }
    Self &inout_none() { return inout_kind(EcsInOutNone); }
    Self &optional() { return oper(EcsOptional); }
    Self &not_() { return oper(EcsNot); }
    Self &oper(int16_t op) {
        cur().oper = op;
        return derived();
    }
    Self &self() {
        cur().src.id |= EcsSelf;
        return derived();
    }
    // Sets the Up flag on the source, with trav as the relationship to traverse; 0 is passed as
    // given.
    Self &up(entity_t trav = 0) {
        cur().src.id |= EcsUp;
        cur().trav = trav;
        return derived();
    }
    Self &src(entity_t source) {
        // Replaces src.id outright, so Self or Up flags set before this call are lost. Call src()
        // before self() or up().
        cur().src.id = source | EcsIsEntity;
        return derived();
    }
    Self &with(id_t id) {
        // Appends a term and selects it, so the next modifier, such as not_ in without(), applies
        // to it.
        current_ = count_++;
        desc_.terms[current_].id = id;
        return derived();
    }
    Self &with(entity_t first, entity_t second) { return with(ecs_pair(first, second)); }
    template <typename T> Self &with() { return with(type_id<T>(world_)); }
    template <typename First> Self &with(entity_t second) { return with(ecs_pair(type_id<First>(world_), second)); }
    Self &without(id_t id) { return with(id).not_(); }
    template <typename T> Self &without() { return with<T>().not_(); }
    Self &cached() {
        desc_.cache_kind = EcsQueryCacheAuto;
        return derived();
    }
    Self &query_flags(ecs_flags32_t flags) {
        desc_.flags |= flags;
        return derived();
    }

protected:
    explicit term_builder(world_t *world) : world_(world) { desc_ = ecs_query_desc_t{}; }

    template <typename... Ts> void add_terms() { (add_term<Ts>(), ...); }
    // Turns each template argument into a term through term_traits. For example, const Pos gives
    // In and And, and Pos * gives Optional.
    template <typename T> void add_term() {
        ecs_term_t &t = desc_.terms[count_++];
        t.id = type_id<T>(world_);
        t.inout = term_traits<T>::inout;
        t.oper = term_traits<T>::oper;
    }
    Self &inout_kind(int16_t kind) {
        cur().inout = kind;
        return derived();
    }
    // Example: after query_builder<Pos, Vel>, count_ is 2 and current_ is -1, so cur() is terms[1]
    // (Vel) until term_at or with changes the selection.
    ecs_term_t &cur() { return desc_.terms[current_ < 0 ? count_ - 1 : current_]; }
    Self &derived() { return static_cast<Self &>(*this); }

    world_t *world_;
    ecs_query_desc_t desc_;
    int32_t count_ = 0;
    int32_t current_ = -1;
};

// Creates the entity, or returns an existing one, for a "::"-separated path from the root.
inline entity_t named_entity(world_t *world, const char *name) {
    ecs_entity_desc_t desc{};
    desc.name = name;
    desc.sep = "::";
    desc.root_sep = "::";
    return ecs_entity_init(world, &desc);
}

} // namespace _

template <typename... Ts>
class query_builder : public _::term_builder<query_builder<Ts...>> {
    using base = _::term_builder<query_builder<Ts...>>;

public:
    // The Ts terms are added first, so term indices 0..n-1 follow the order of Ts and with()
    // appends after them.
    explicit query_builder(world_t *world, const char *name = nullptr) : base(world) {
        this->template add_terms<Ts...>();
        // A named query belongs to its entity and lives as long as it.
        if (name) this->desc_.entity = _::named_entity(world, name);
    }
    flecs::query<Ts...> build() const;
};

// A query handle. Unnamed queries are freed with their last handle; named ones live
// with their entity.
template <typename... Ts>
struct query {
    query() = default;
    query(world_t *world, ecs_query_t *q) : world_(world), query_(q) {
        // A named query gets an extra claim here, so this handle's release in the destructor is
        // balanced. An unnamed query is released by its handles alone.
        if (query_ && query_->entity) flecs_query_claim(query_);
    }
    query(const query &o) : world_(o.world_), query_(o.query_) {
        if (query_) flecs_query_claim(query_);
    }
    // Nulls the source so its destructor releases nothing. The count stays unchanged.
    query(query &&o) noexcept : world_(o.world_), query_(o.query_) { o.query_ = nullptr; }
    query &operator=(query o) noexcept {
        std::swap(world_, o.world_);
        std::swap(query_, o.query_);
        return *this;
    }
    ~query() {
        if (query_) flecs_query_release(query_);
    }

    explicit operator bool() const { return query_ != nullptr; }
    ecs_query_t *c_ptr() const { return query_; }
    flecs::entity entity() const { return flecs::entity(world_, query_ ? query_->entity : 0); }
    int32_t count() const { return query_ ? ecs_query_count(query_) : 0; }

    // Changes the callback makes to the world's structure wait until the iteration ends.
    template <typename Func> void each(Func &&func) const {
        // A default-constructed or moved-from handle iterates nothing.
        if (!query_) return;
        ecs_iter_t it = ecs_query_iter(world_, query_);
        // A single defer span covers every result, so changes queued by callbacks are applied
        // once, when ecs_defer_end runs.
        ecs_defer_begin(world_);
        while (ecs_query_next(&it)) _::each_invoker<std::remove_reference_t<Func>, Ts...>::invoke(func, &it);
        ecs_defer_end(world_);
    }

private:
    world_t *world_ = nullptr;
    ecs_query_t *query_ = nullptr;
};

template <typename... Ts>
flecs::query<Ts...> query_builder<Ts...>::build() const {
    // Whether the returned handle claims depends on whether desc_.entity was set, which happens
    // only when the builder was given a name.
    return flecs::query<Ts...>(this->world_, ecs_query_init(this->world_, &this->desc_));
}

} // namespace flecs
