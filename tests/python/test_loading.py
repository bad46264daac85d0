"""Where the module finds the engine library, and what help(kovrel) shows."""

import inspect
import os
import pydoc
import shutil
import subprocess
import sys

import kovrel
from conftest import run_cli

SYSTEM_ENGINE = "/usr/lib/kovrel/zandrel_od.so"


def _import_from(path_entry):
    """Imports kovrel in a fresh interpreter with only `path_entry` added; (exit code, output)."""
    env = dict(os.environ, PYTHONPATH=str(path_entry))
    done = subprocess.run([sys.executable, "-c", "import kovrel; print(kovrel.engine_path)"], env=env, cwd="/",
                          capture_output=True, text=True, check=False)
    return done.returncode, (done.stdout + done.stderr).strip()


def _copy_package(to):
    shutil.copytree(os.path.dirname(kovrel.__file__), to, ignore=shutil.ignore_patterns("__pycache__"))


def test_build_tree_module_loads_the_build_tree_engine():
    assert kovrel.engine_path == os.path.realpath(os.environ["KOVREL_ENGINE_LIBRARY"])
    assert _import_from(os.path.dirname(os.path.dirname(kovrel.__file__))) == (0, kovrel.engine_path)


def test_installed_layout_loads_the_engine_beside_it(tmp_path):
    # <prefix>/lib/python3/dist-packages/kovrel finds <prefix>/lib/kovrel/zandrel_od.so.
    site = tmp_path / "usr" / "lib" / "python3" / "dist-packages"
    _copy_package(site / "kovrel")
    (tmp_path / "usr" / "lib" / "kovrel").mkdir()
    engine = tmp_path / "usr" / "lib" / "kovrel" / "zandrel_od.so"
    shutil.copy(os.environ["KOVREL_ENGINE_LIBRARY"], engine)
    assert _import_from(site) == (0, str(engine))


def test_without_an_engine_beside_it_the_system_one_or_a_clear_import_error(tmp_path):
    _copy_package(tmp_path / "kovrel")
    code, output = _import_from(tmp_path)
    if os.path.exists(SYSTEM_ENGINE):  # an installed kovrel package
        assert (code, output) == (0, SYSTEM_ENGINE)
    else:
        assert code != 0
        assert "ImportError: cannot load the engine library zandrel_od.so" in output
        assert SYSTEM_ENGINE.rsplit("/", 1)[0] in output


def test_version_is_kovrel_clis():
    assert run_cli("--version").decode().split()[-1] == kovrel.__version__


def test_help_shows_an_example_and_every_function_is_documented():
    page = pydoc.render_doc(kovrel, renderer=pydoc.plaintext)
    assert ">>> import kovrel" in page and "kovrel.asm(" in page and "kovrel.disasm(" in page
    for name in kovrel.__all__:
        item = getattr(kovrel, name)
        assert inspect.getdoc(item), f"kovrel.{name} has no docstring"
        if inspect.isfunction(item):
            assert ">>> " in item.__doc__, f"kovrel.{name} shows no example"

