// A run of a sliced export: each step() makes one library call, which works
// for about a second and returns where it stopped. Iterating the run steps
// it to the end, giving the share done (0 to 1) after each call; `result`
// holds what the run made once it is done. A run that is left before its
// end must be cancelled, which releases its memory.
export class SlicedRun {
  // call(start) -> next position (0: refused); total: the position at the
  // end; finish() -> the result; release() frees the run's memory.
  constructor({ name, total, call, finish, release }) {
    Object.assign(this, { name, total, call, finish, release });
    this.position = 0;
    this.done = false;
    this.cancelled = false;
    this.result = undefined;
  }

  get progress() { return this.position / this.total; }

  step() {
    if (this.done) return this.progress;
    try {
      const next = this.call(this.position);
      if (next <= this.position || next > this.total) {
        throw new RangeError(`${this.name} refused its arguments`);
      }
      this.position = next;
      if (next === this.total) {
        this.result = this.finish();
        this.done = true;
        this.release();
      }
    } catch (error) {
      this.cancel();
      throw error;
    }
    return this.progress;
  }

  * [Symbol.iterator]() {
    while (!this.done) yield this.step();
  }

  // Steps to the end and gives the result.
  run() {
    while (!this.done) this.step();
    return this.result;
  }

  cancel() {
    if (this.done) return;
    this.done = true;
    this.cancelled = true;
    this.release();
  }
}
