// The back end the clone window's tests and benchmark talk to: commands answered by handlers in the
// page's own process, and commands held until the test settles them, with their channel's sender.
import { act } from "react";
import { DEFAULT_SETTINGS } from "../../shared/settings-store";
import { installFakeBackend } from "../../shell/fake-backend";

/** Answers a command from its arguments; throwing (or rejecting) fails the command with that value. */
export type Handler = (payload: Record<string, unknown>) => unknown;

export type CloneBackend = ReturnType<typeof installFakeBackend>;

/** A back end that answers from `handlers`, then from what every clone window start needs. */
export function installCloneBackend(
  handlers: Record<string, Handler> = {},
  settings: Record<string, unknown> = {},
): CloneBackend {
  const defaults: Record<string, Handler> = {
    get_settings: () => ({ ...DEFAULT_SETTINGS, ...settings }),
    get_default_clone_dir: () => "/home/u/PelmorProjects",
    take_pending_clone_window_options: () => null,
    get_system_theme_hint: () => "dark",
    "plugin:window|close": () => null,
    "plugin:event|emit": () => null,
  };
  const backend = installFakeBackend();
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    backend.posted.push(command);
    const handler = handlers[command.cmd] ?? defaults[command.cmd];
    void Promise.resolve()
      .then(() => {
        if (!handler) throw `Command ${command.cmd} not found`;
        return handler(command.payload);
      })
      .then(
        (value) => backend.reply(command, value ?? null),
        (failure: unknown) => backend.fail(command, failure),
      );
  });
  return backend;
}

/** A command that waits until the test settles it; `send` delivers one message on its channel. */
export function holdCommand(backend: () => CloneBackend) {
  const held: { command?: Record<string, unknown>; settle?: (value: unknown) => void; fail?: (e: unknown) => void } =
    {};
  const handler: Handler = (payload) =>
    new Promise((resolve, reject) => {
      held.command = payload;
      held.settle = resolve;
      held.fail = reject;
    });
  let index = 0;
  const deliver = (message: unknown) => {
    const id = Number(String(held.command!.onProgress).split(":")[1]);
    backend().send(id, { index: index++, message });
  };
  const send = (message: unknown) => act(async () => deliver(message));
  return { held, handler, send, deliver };
}
