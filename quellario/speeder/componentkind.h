#pragma once
// The four kinds of speeder component. The number is the component's slot in
// a speeder, its kind in the pilot record and the index of its list in the
// component catalogue.

enum ComponentKind : int { component_body = 0, component_engine = 1, component_cooler = 2, component_seat = 3 };
constexpr int component_kind_count = 4;
