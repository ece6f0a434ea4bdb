"""Builds the extension module vorn._engine and the tree engine it binds
with CMake, from the repository's own sources (the directory above this
one), and places both inside the package."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (REPOSITORY / "src" / "tree").is_dir():
            raise RuntimeError(
                f"vorn's sources were not found in {REPOSITORY}: the package is built "
                "from a checkout of the repository (pip install --no-build-isolation ./python)")
        import pybind11

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("VORN_BUILD_JOBS", str(min(4, os.cpu_count() or 1)))
        configure = [
            "cmake", "-S", str(HERE), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
            f"-DVORN_SOURCE_DIR={REPOSITORY}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_engine", "-j", jobs],
                       check=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        # The module and the engine's shared library it loads through $ORIGIN.
        for built in (build_dir / "python_module").iterdir():
            if built.name.startswith("_engine") or built.name == "libvorn_tree.so.0":
                shutil.copy2(built, target.parent / built.name, follow_symlinks=True)


setup(ext_modules=[CMakeExtension("vorn._engine")], cmdclass={"build_ext": CMakeBuild})
