// Row-pointer matrices: a calloc'd array of row pointers, each row its own
// zeroed calloc block.
#ifndef VORN_FOUNDATION_ROW_MATRICES_HPP
#define VORN_FOUNDATION_ROW_MATRICES_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace vorn {

// calloc of a count widened with its sign: a negative count is a request no
// allocator can meet, so it yields null without being made.
template <typename T>
T *zeroed_block(std::int32_t count) {
    if (count < 0) return nullptr;
    return static_cast<T *>(std::calloc(static_cast<std::size_t>(count), sizeof(T)));
}

// A failed row is stored as a null pointer. When the array itself cannot be
// had although rows were asked for, the result is null and no row is
// allocated, so nothing leaks; callers check with matrix_is_complete.
template <typename T>
T **allocate_row_matrix(std::int32_t rows, std::int32_t columns) {
    T **matrix = zeroed_block<T *>(rows);
    if (matrix == nullptr || rows <= 0) return matrix;
    for (std::int32_t r = 0; r < rows; ++r) matrix[r] = zeroed_block<T>(columns);
    return matrix;
}

template <typename T>
void release_row_matrix(T **matrix, std::int32_t rows) {
    if (matrix != nullptr && rows > 0)
        for (std::int32_t r = 0; r < rows; ++r) std::free(matrix[r]);
    std::free(matrix);
}

// True when every row that the counts call for exists. Zero-sized blocks may
// legitimately come back null, so they are not counted as failures.
template <typename T>
bool matrix_is_complete(T *const *matrix, std::int32_t rows, std::int32_t columns) {
    if (rows <= 0) return true;
    if (matrix == nullptr) return false;
    if (columns <= 0) return true;
    for (std::int32_t r = 0; r < rows; ++r)
        if (matrix[r] == nullptr) return false;
    return true;
}

}  // namespace vorn

#endif
