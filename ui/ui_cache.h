#pragma once
// The process-wide caches of the skinned windows (fonts by "%d%c", skin images by resource id): a
// handle made once per key and kept until the cache is cleared (a language change, the exit). Used on
// the user-interface thread only, so there is no lock.
#include <functional>
#include <map>
#include <utility>

namespace VuzErurid::View {

template <class Key, class Handle>
class HandleCache {
 public:
  using Release = std::function<void(Handle)>;

  // keepMisses: a key whose handle could not be made is remembered as none (and not tried again until
  // the cache is cleared); otherwise it is tried again on the next request.
  HandleCache(Release release, bool keepMisses) : release(std::move(release)), keepMisses(keepMisses) {}
  ~HandleCache() { Clear(); }
  HandleCache(const HandleCache&) = delete;
  HandleCache& operator=(const HandleCache&) = delete;

  // The kept handle of key; on a miss make() is called once and its handle kept.
  template <class Make>
  Handle Get(const Key& key, Make&& make) {
    const auto found = entries.find(key);
    if (found != entries.end()) return found->second;
    Handle handle = make();
    if (handle || keepMisses) entries.emplace(key, handle);
    return handle;
  }

  // Releases every handle and forgets every key.
  void Clear() {
    auto old = std::move(entries);
    entries.clear();
    for (auto& entry : old) {
      if (entry.second) release(entry.second);
    }
  }

  std::size_t Size() const { return entries.size(); }

 private:
  Release release;
  bool keepMisses;
  std::map<Key, Handle> entries;
};

}  // namespace VuzErurid::View
