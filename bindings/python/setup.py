"""Builds the wheel of the orlixcallbook binding. With ORLIXCALLBOOK_WHEEL_PLATFORM set
(linux_x86_64, win32, win_amd64) the wheel is tagged py3-none-PLATFORM and carries the
module built for that platform, placed in the package beside __init__.py; without it
the wheel is pure Python and load() finds the module elsewhere."""
import os

from setuptools import setup

platform = os.environ.get("ORLIXCALLBOOK_WHEEL_PLATFORM")
commands = {}
if platform:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        """A wheel for one platform whose code is Python's: no ABI of its own."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return "py3", "none", platform

    commands["bdist_wheel"] = PlatformWheel

setup(cmdclass=commands)
