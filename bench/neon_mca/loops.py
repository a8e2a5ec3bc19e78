"""The loops of a function in GNU assembler output for aarch64.

Each branch back to an earlier label closes a loop whose body is every
instruction on a path from that label to the branch, so that the ways out
of it (a match found, a return) and the way into it stay out. Directives and labels are left out, so that
llvm-mca reads instructions alone.
"""
import re

_BRANCH = re.compile(
    r"^(b(\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al))?|cbn?z|tbn?z)"
    r"\s+(.*)$")


def function_lines(assembly, symbol):
    """The lines of the function whose symbol matches `symbol` (a regex)."""
    lines = assembly.splitlines()
    pattern = re.compile(r"^(" + symbol + r"):$")
    for start, line in enumerate(lines):
        match = pattern.match(line)
        if match:
            end = start + 1
            while end < len(lines) and not lines[end].startswith(
                    "\t.size\t" + match.group(1)):
                end += 1
            return lines[start + 1:end]
    raise LookupError("no function matches " + symbol)


class Function:
    """A function's instructions and the branches between them. Instructions
    matching `avoid` (a regex) are left out of every path, so that a loop
    can be taken without a rare turn through them (a call, say)."""

    def __init__(self, lines, avoid=None):
        self.instructions, self.labels = [], {}
        for line in lines:
            text = line.split("//")[0].strip()
            if not text:
                continue
            if text.endswith(":"):
                self.labels[text[:-1]] = len(self.instructions)
            elif not text.startswith("."):
                self.instructions.append(text)
        avoided = [avoid is not None and re.search(avoid, text) is not None
                   for text in self.instructions]
        self.successors = [[] if avoided[i] else
                           [t for t in self._successors(i) if not avoided[t]]
                           for i in range(len(self.instructions))]
        self.predecessors = [[] for _ in self.instructions]
        for i, targets in enumerate(self.successors):
            for t in targets:
                self.predecessors[t].append(i)

    def _branch_target(self, index):
        match = _BRANCH.match(self.instructions[index])
        if not match:
            return None
        target = match.group(4).split(",")[-1].strip()
        return self.labels.get(target, -1)  # -1: a call or jump elsewhere

    def _successors(self, index):
        text = self.instructions[index]
        if text.startswith("ret"):
            return []
        target = self._branch_target(index)
        unconditional = re.match(r"^b\s", text) is not None
        successors = []
        if not unconditional and index + 1 < len(self.instructions):
            successors.append(index + 1)
        if target is not None and target >= 0:
            successors.append(target)
        return successors

    def _reach(self, start, edges, stop=None):
        seen, work = {start}, [start]
        while work:
            node = work.pop()
            if node == stop:
                continue
            for other in edges[node]:
                if other not in seen:
                    seen.add(other)
                    work.append(other)
        return seen

    def loops(self):
        """Each loop as a sorted list of instruction indices: the
        instructions on a path from its head back to a branch to it (a loop
        GCC enters in the middle still leaves its entry out)."""
        found = {}
        for latch, targets in enumerate(self.successors):
            for head in targets:
                if head > latch:
                    continue
                ahead = self._reach(head, self.successors)
                if latch not in ahead:
                    continue  # a branch no run from the head comes to
                body = ahead & self._reach(latch, self.predecessors, stop=head)
                found.setdefault(head, set()).update(body)
        return [sorted(body) for _, body in sorted(found.items())]

    def straight_line(self):
        """The instructions from the entry to the first return."""
        end = next(i for i, text in enumerate(self.instructions)
                   if text.startswith("ret"))
        return list(range(end + 1))

    def text(self, indices):
        return "\n".join(self.instructions[i] for i in indices) + "\n"


def innermost(loops):
    """The loops that hold no other loop."""
    return [loop for loop in loops
            if not any(other != loop and set(other) < set(loop) for other in loops)]


def enclosing(loops, inner):
    """The smallest loop that holds `inner`, or None."""
    around = [loop for loop in loops if loop != inner and set(inner) < set(loop)]
    return min(around, key=len) if around else None
