"""The library's nine error-diffusion kernels by name, as the tool names them."""

from typing import Dict

# Each name, in the order of the library's kernel numbers 0 to 8.
KERNELS = ("floyd-steinberg", "burkes", "sierra-two-row", "atkinson",
           "jarvis-judice-ninke", "stucki", "sierra-three-row", "sierra-lite",
           "false-floyd-steinberg")

ALIASES: Dict[str, str] = {
    "fs": "floyd-steinberg",
    "sierra2": "sierra-two-row",
    "jjn": "jarvis-judice-ninke",
    "sierra3": "sierra-three-row",
    "sierra": "sierra-three-row",
    "sierra-2-4a": "sierra-lite",
    "false-fs": "false-floyd-steinberg",
}


def kernel_number(kernel: object, name: str = "kernel") -> int:
    """The library's number of a kernel name or alias, in any case."""
    if not isinstance(kernel, str):
        raise TypeError(
            f"{name} must be a kernel name, not {type(kernel).__name__}")
    given = kernel.lower()
    full = ALIASES.get(given, given)
    if full not in KERNELS:
        aliases = ", ".join(f"{alias} ({full_name})"
                            for alias, full_name in ALIASES.items())
        raise ValueError(
            f"{name}: unknown kernel {kernel!r}: choose {', '.join(KERNELS)}, "
            f"or an alias: {aliases}")
    return KERNELS.index(full)
