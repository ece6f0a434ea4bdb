// The part of vorn._engine that grows a tree in pieces (pieces_module.cpp).
#ifndef VORN_PYTHON_PIECES_MODULE_HPP
#define VORN_PYTHON_PIECES_MODULE_HPP

#include <pybind11/pybind11.h>

void bind_pieces(pybind11::module_ &module);

#endif
