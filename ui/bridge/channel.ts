import { ReorderBuffer } from "./reorderBuffer";
import { registerChannelSink, unregisterChannelSink } from "./runtime";

let nextChannelId = 1;

/**
 * A callback channel passed as a command argument. The host numbers its
 * messages; the handler sees them in that order.
 */
export class Channel<T = unknown> {
  readonly id = nextChannelId++;
  private readonly buffer: ReorderBuffer<T>;

  constructor(onMessage: (message: T) => void) {
    this.buffer = new ReorderBuffer<T>(onMessage);
    registerChannelSink(this.id, (index, message) => this.buffer.push(index, message as T));
  }

  close(): void {
    unregisterChannelSink(this.id);
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}
