"""What ``from kvodither import *`` brings in: no name that hides a
standard module or a built-in, and every function documented with
Parameters, Returns, Raises and an example that runs."""

import builtins
import doctest
import inspect
import sys

import pytest

import kvodither

FUNCTIONS = [name for name in kvodither.__all__
             if inspect.isfunction(getattr(kvodither, name))]
DOCUMENTED = FUNCTIONS + ["SlicedRun"]


def test_no_public_name_hides_a_standard_module_or_a_built_in():
    standard = set(sys.stdlib_module_names) | set(dir(builtins))
    assert sorted(set(kvodither.__all__) & standard) == []
    namespace = {}
    exec("import random\nfrom kvodither import *", namespace)
    assert namespace["random"] is sys.modules["random"]


@pytest.mark.parametrize("name", DOCUMENTED)
def test_each_function_is_documented_with_an_example_that_runs(name):
    function = getattr(kvodither, name)
    text = inspect.getdoc(function)
    sections = ("Parameters", "Returns", "Raises", "Examples") if (
        name in FUNCTIONS) else ("Attributes", "Examples")
    for section in sections:
        assert f"\n{section}\n{'-' * len(section)}\n" in text, section
    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    tests = finder.find(function, name, globs={})
    assert sum(len(test.examples) for test in tests) > 0
    for test in tests:
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
