#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/time.hpp"

namespace hr {

class SettingsStore;
class Log;
class Random;
class Device;
class AudioBackend;
class PhysicsBackend;
class SceneManager;
class Input;

// Services that layers above the engine add (the ad service, the vehicle input), found by type.
class ServiceSet {
  public:
    template <class T>
    void put(T& service) {
        services_[std::type_index(typeid(T))] = &service;
    }
    template <class T>
    T* find() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // A service the game always provides (the ad service): a missing one is a fault of the
    // program that put the services together, reported with `what` names it.
    template <class T>
    T& get(std::string_view what) const {
        T* s = find<T>();
        if (!s) throw std::logic_error("no " + std::string(what) + " among the services");
        return *s;
    }

  private:
    std::unordered_map<std::type_index, void*> services_;
};

// What a component reaches the world through. One per engine; every scene's components see the
// same services, so tests can put fakes in place of any of them.
struct Context {
    Clock& clock;
    SettingsStore& store;
    Log& log;
    Random& random;
    Device& device;
    AudioBackend& audio;
    PhysicsBackend& physics;
    SceneManager& scenes;
    ServiceSet& services;
    Input& input;  ///< this frame's driving input, touches and keys
};

}  // namespace hr
