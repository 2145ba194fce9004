#pragma once

#include <memory>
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
};

}  // namespace hr
