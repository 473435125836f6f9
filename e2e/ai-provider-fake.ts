// A loopback stand-in for an OpenAI-compatible provider over plain HTTP, for the AI tests: it
// answers chat-completion requests with queued texts (or holds them unanswered), keeps every
// request body, and counts the requests whose connection the program closed before an answer.

import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface AiFake {
  port: number;
  /** The JSON bodies of the requests so far. */
  requests: unknown[];
  /** Requests left unanswered whose connection the program closed. */
  closed: number;
  /** The texts the next requests are answered with, in turn; the default text once none is left. */
  replies: string[];
  /** While set, requests are held and never answered. */
  hold: boolean;
  /** Makes the text of a request's answer from its body when no queued text is left. */
  answerFor?: (request: unknown) => string;
  /** Clears `hold` and answers the requests held so far whose connection is still open. */
  release(): void;
  stop(): Promise<void>;
}

function answer(response: ServerResponse, text: string) {
  response.writeHead(200, { "content-type": "application/json" });
  response.end(
    JSON.stringify({
      id: "gen-e2e",
      choices: [{ message: { role: "assistant", content: text }, finish_reason: "stop" }],
      usage: { prompt_tokens: 10, completion_tokens: 5 },
    }),
  );
}

export async function startAiFake(defaultText = "Add the parser\n\nIt reads the header."): Promise<AiFake> {
  const fake: AiFake = {
    port: 0,
    requests: [],
    closed: 0,
    replies: [],
    hold: false,
    release() {
      fake.hold = false;
      for (const answerHeld of held.splice(0)) answerHeld();
    },
    stop: () => new Promise((resolve) => server.close(() => resolve())),
  };
  const held: (() => void)[] = [];
  const server = createServer((request: IncomingMessage, response: ServerResponse) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      let parsed: unknown = body;
      try {
        parsed = JSON.parse(body);
      } catch {
        // kept as the text it was
      }
      fake.requests.push(parsed);
      const reply = () => answer(response, fake.replies.shift() ?? fake.answerFor?.(parsed) ?? defaultText);
      if (fake.hold) {
        response.on("close", () => {
          if (!response.writableEnded) fake.closed += 1;
        });
        held.push(() => {
          if (!response.destroyed) reply();
        });
        return;
      }
      reply();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  fake.port = (server.address() as AddressInfo).port;
  const stop = fake.stop;
  fake.stop = () => {
    server.closeAllConnections();
    return stop();
  };
  return fake;
}

/** A configuration file with AI on and one OpenAI-compatible profile on `endpoint`, without a key. */
export function aiConfigToml(endpoint: string): string {
  return [
    "[extensions.ai]",
    "enabled = true",
    'selectedProfileId = "local"',
    "",
    "[[extensions.ai.profiles]]",
    'id = "local"',
    'name = "Local"',
    'provider = "OpenAiCompatible"',
    `endpoint = "${endpoint}"`,
    'model = "model-a"',
    "",
  ].join("\n");
}

/** The fake's address as a profile's endpoint. */
export const fakeEndpoint = (fake: AiFake) => `http://127.0.0.1:${fake.port}/v1`;
