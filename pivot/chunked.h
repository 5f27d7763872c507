#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace lumora::pivot {

// An array that grows by fixed chunks: appending never moves what is stored, and at most
// one chunk is partly unused (a growing std::vector copies everything on each doubling and
// may leave half its capacity unused).
template <typename T>
class Chunked {
public:
    static constexpr size_t kShift = 14;
    static constexpr size_t kChunk = size_t(1) << kShift;

    size_t size() const { return size_; }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    T& operator[](size_t i) { return chunks_[i >> kShift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return chunks_[i >> kShift][i & (kChunk - 1)]; }
    void push_back(const T& v) {
        if (size_ == chunks_.size() * kChunk)
            chunks_.push_back(std::unique_ptr<T[]>(new T[kChunk]));
        (*this)[size_++] = v;
    }
    // Appends n copies of v; returns the index of the first.
    size_t append(size_t n, const T& v) {
        const size_t at = size_;
        for (size_t i = 0; i < n; ++i) push_back(v);
        return at;
    }
    size_t bytes() const { return chunks_.size() * kChunk * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

}  // namespace lumora::pivot
