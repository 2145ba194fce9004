#pragma once

// The road network's own pieces, shared by its source files; nothing outside it uses them.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <numeric>
#include <vector>

namespace hr::road_graph {

// Junction and stop points closer than this are one node, m.
inline constexpr float kMergeM = 1.0f;

inline glm::vec2 xz(const glm::vec3& p) {
    return {p.x, p.z};
}

// The roads as nodes and directed edges: edge e ^ 1 is e driven the other way.
struct Graph {
    std::vector<glm::vec3> position;              // by node
    std::vector<std::uint32_t> from, to;          // by edge
    std::vector<float> length;                    // by edge, m
    std::vector<glm::vec2> direction;             // by edge, unit, in the ground plane
    std::vector<std::vector<std::uint32_t>> out;  // by node: the edges leaving it

    std::uint32_t add_node(const glm::vec3& p);
    void add_edge(std::uint32_t a, std::uint32_t b);
};

// Keys of nodes that are one: junctions and stops merged where they lie together.
struct KeySets {
    std::vector<std::size_t> parent;
    explicit KeySets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t root(std::size_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    }
    void join(std::size_t a, std::size_t b) { parent[root(a)] = root(b); }
};

}  // namespace hr::road_graph
