// The engine's containers: TArray, TMap (kept in order of first insertion) and
// TMultiMap (duplicate keys kept). Map keys compare byte-wise.
#pragma once

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/String.h"

template <class T>
class TArray {
 public:
  // Standard container names, so that library algorithms and matchers take it.
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  size_t size() const { return Data.size(); }

  TArray() = default;
  TArray(std::initializer_list<T> Items) : Data(Items) {}

  int32_t Num() const { return static_cast<int32_t>(Data.size()); }
  T& operator()(int32_t i) { return Data[static_cast<size_t>(i)]; }
  const T& operator()(int32_t i) const { return Data[static_cast<size_t>(i)]; }
  T& operator[](int32_t i) { return Data[static_cast<size_t>(i)]; }
  const T& operator[](int32_t i) const { return Data[static_cast<size_t>(i)]; }
  T& Last() { return Data.back(); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Num(); }

  // Appends Count default items; returns the index of the first.
  int32_t Add(int32_t Count = 1) {
    int32_t i = Num();
    Data.resize(Data.size() + static_cast<size_t>(Count));
    return i;
  }
  // Makes room for Count items in all, so that adding up to that many allocates
  // nothing more.
  void Reserve(int32_t Count) {
    if (Count > 0) Data.reserve(static_cast<size_t>(Count));
  }
  // Appends the item; returns its index.
  int32_t AddItem(const T& Item) {
    Data.push_back(Item);
    return Num() - 1;
  }
  // Appends the item unless an equal one is present; returns the index of the equal or new item.
  int32_t AddUniqueItem(const T& Item) {
    int32_t i = FindItemIndex(Item);
    return i >= 0 ? i : AddItem(Item);
  }
  // Removes every item equal to Item; returns how many went.
  int32_t RemoveItem(const T& Item) {
    size_t before = Data.size();
    Data.erase(std::remove(Data.begin(), Data.end(), Item), Data.end());
    return static_cast<int32_t>(before - Data.size());
  }
  void Insert(int32_t Index, int32_t Count = 1) { Data.insert(Data.begin() + Index, static_cast<size_t>(Count), T()); }
  void Remove(int32_t Index, int32_t Count = 1) { Data.erase(Data.begin() + Index, Data.begin() + Index + Count); }
  int32_t FindItemIndex(const T& Item) const {
    for (size_t i = 0; i < Data.size(); ++i)
      if (Data[i] == Item) return static_cast<int32_t>(i);
    return -1;
  }
  bool ContainsItem(const T& Item) const { return FindItemIndex(Item) >= 0; }
  void Empty() { Data.clear(); }

  typename std::vector<T>::iterator begin() { return Data.begin(); }
  typename std::vector<T>::iterator end() { return Data.end(); }
  typename std::vector<T>::const_iterator begin() const { return Data.begin(); }
  typename std::vector<T>::const_iterator end() const { return Data.end(); }

 private:
  std::vector<T> Data;
};

template <class K>
struct TMapKeyTraits {
  using Hash = std::hash<K>;
  using Equal = std::equal_to<K>;
};
template <>
struct TMapKeyTraits<FString> {
  using Hash = FStringKeyHash;
  using Equal = FStringKeyEqual;
};

// A map that iterates its pairs in order of first insertion.
template <class K, class V>
class TMap {
 public:
  // Sets the value of Key (added at the end when new); returns the stored value.
  V& Set(const K& Key, V Value) {
    auto it = Index.find(Key);
    if (it != Index.end()) return Pairs[it->second].second = std::move(Value);
    Index.emplace(Key, Pairs.size());
    Pairs.emplace_back(Key, std::move(Value));
    return Pairs.back().second;
  }
  // The value of Key, or null. Valid until the map changes.
  V* Find(const K& Key) {
    auto it = Index.find(Key);
    return it == Index.end() ? nullptr : &Pairs[it->second].second;
  }
  const V* Find(const K& Key) const {
    auto it = Index.find(Key);
    return it == Index.end() ? nullptr : &Pairs[it->second].second;
  }
  // The value of Key, or a default value.
  V FindRef(const K& Key) const {
    const V* v = Find(Key);
    return v ? *v : V();
  }
  // Removes Key; returns how many pairs went (0 or 1).
  int32_t Remove(const K& Key) {
    auto it = Index.find(Key);
    if (it == Index.end()) return 0;
    Pairs.erase(Pairs.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
    return 1;
  }
  void Empty() {
    Pairs.clear();
    Index.clear();
  }
  int32_t Num() const { return static_cast<int32_t>(Pairs.size()); }
  auto begin() { return Pairs.begin(); }
  auto end() { return Pairs.end(); }
  auto begin() const { return Pairs.begin(); }
  auto end() const { return Pairs.end(); }

 private:
  void Reindex() {
    Index.clear();
    for (size_t i = 0; i < Pairs.size(); ++i) Index.emplace(Pairs[i].first, i);
  }
  std::vector<std::pair<K, V>> Pairs;
  std::unordered_map<K, size_t, typename TMapKeyTraits<K>::Hash, typename TMapKeyTraits<K>::Equal> Index;
};

// A map in which a key may occur several times. Iterates in order of insertion.
// Small maps (the usual section of a file) are searched in place; a key index is
// built once a map grows past a few dozen pairs.
template <class K, class V>
class TMultiMap {
 public:
  // Adds a pair, keeping earlier pairs of the same key.
  void Add(const K& Key, const V& Value) {
    Pairs.emplace_back(Key, Value);
    if (!Index.empty() || Pairs.size() > kIndexFrom) IndexFrom(Index.empty() ? 0 : Pairs.size() - 1);
  }
  // The first value added for Key, or null.
  V* Find(const K& Key) {
    if (Index.empty()) {
      for (auto& p : Pairs)
        if (Equal(p.first, Key)) return &p.second;
      return nullptr;
    }
    auto it = Index.find(Key);
    return it == Index.end() ? nullptr : &Pairs[it->second.front()].second;
  }
  // Appends every value of Key to Values, newest first.
  void MultiFind(const K& Key, TArray<V>& Values) const {
    if (Index.empty()) {
      for (auto p = Pairs.rbegin(); p != Pairs.rend(); ++p)
        if (Equal(p->first, Key)) Values.AddItem(p->second);
      return;
    }
    auto it = Index.find(Key);
    if (it == Index.end()) return;
    for (auto p = it->second.rbegin(); p != it->second.rend(); ++p) Values.AddItem(Pairs[*p].second);
  }
  int32_t Num() const { return static_cast<int32_t>(Pairs.size()); }
  void Empty() {
    Pairs.clear();
    Index.clear();
  }
  auto begin() const { return Pairs.begin(); }
  auto end() const { return Pairs.end(); }

 private:
  static constexpr size_t kIndexFrom = 32;
  static bool Equal(const K& A, const K& B) { return typename TMapKeyTraits<K>::Equal()(A, B); }
  void IndexFrom(size_t First) {
    for (size_t i = First; i < Pairs.size(); ++i) Index[Pairs[i].first].push_back(i);
  }
  std::vector<std::pair<K, V>> Pairs;
  std::unordered_map<K, std::vector<size_t>, typename TMapKeyTraits<K>::Hash, typename TMapKeyTraits<K>::Equal> Index;
};
