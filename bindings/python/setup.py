"""Builds the wheel of the orlixcallbook binding. With ORLIXCALLBOOK_WHEEL_PLATFORM set
(manylinux_2_N_x86_64, win32, win_amd64) the wheel is tagged py3-none-PLATFORM and carries
the module built for that platform, placed in the package beside __init__.py, in platlib
as a package with native code is; without it the wheel is pure Python and load() finds
the module elsewhere."""
import os

from setuptools import setup
from setuptools.dist import Distribution

platform = os.environ.get("ORLIXCALLBOOK_WHEEL_PLATFORM")
options = {}
if platform:
    from wheel.bdist_wheel import bdist_wheel

    class NativeDistribution(Distribution):
        """A distribution that carries a native library: installed in platlib."""

        def has_ext_modules(self):
            return True

    class PlatformWheel(bdist_wheel):
        """A wheel for one platform whose code is Python's: no ABI of its own."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return "py3", "none", platform

    options = {"cmdclass": {"bdist_wheel": PlatformWheel}, "distclass": NativeDistribution}

setup(**options)
