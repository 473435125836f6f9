// AI providers on loopback for the end-to-end tests: an OpenAI-compatible provider whose answers a
// test queues or holds, a local model server shaped like Ollama's OpenAI-compatible API, and a model
// catalogue shaped like OpenRouter's.

import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface FakeProvider {
  // The base URL a profile names, with the provider's API path.
  endpoint: string;
  // Each request as "METHOD path", in order.
  requests: string[];
  close(): Promise<void>;
}

async function listen(
  path: string,
  handle: (request: IncomingMessage, response: ServerResponse) => void,
): Promise<FakeProvider & { server: Server }> {
  const requests: string[] = [];
  const server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    // The body is read to its end before the answer, as a real server does.
    request.resume();
    request.on("end", () => handle(request, response));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    server,
    endpoint: `http://127.0.0.1:${port}${path}`,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

const json = (response: ServerResponse, status: number, body: unknown) => {
  response.writeHead(status, { "content-type": "application/json" });
  response.end(JSON.stringify(body));
};

// A chat-completion answer of one assistant message.
const chatAnswer = (id: string, content: string, usage: { prompt_tokens: number; completion_tokens: number }) => ({
  id,
  choices: [{ message: { role: "assistant", content }, finish_reason: "stop" }],
  usage,
});

// Every chat request answered "OK" with the token counts given; every other request with the list
// of `modelCount` models.
export function startOllamaFake(
  usage = { prompt_tokens: 7, completion_tokens: 5 },
  modelCount = 0,
): Promise<FakeProvider> {
  const data = Array.from({ length: modelCount }, (_, index) => ({ id: `local-model-${index}`, object: "model" }));
  return listen("/v1", (request, response) => {
    if (request.method === "POST") {
      json(response, 200, chatAnswer("chat-1", "OK", usage));
    } else {
      json(response, 200, { object: "list", data });
    }
  });
}

export interface OpenRouterFake extends FakeProvider {
  // While set, the catalogue refuses the key.
  refuse: boolean;
}

// A catalogue of `count` models; the first is priced at 0.000000001 per input token and 0 per output
// token, the others carry no price.
export async function startOpenRouterFake(count: number): Promise<OpenRouterFake> {
  const models = Array.from({ length: count }, (_, index) => ({
    id: `vendor/model-${String(index).padStart(3, "0")}`,
    name: `Model ${index}`,
    context_length: 8192,
    ...(index === 0 ? { pricing: { prompt: "0.000000001", completion: "0" } } : {}),
  }));
  const fake = {} as OpenRouterFake;
  const provider = await listen("/api/v1", (request, response) => {
    const path = new URL(request.url ?? "/", "http://fake").pathname;
    if (fake.refuse) json(response, 401, { error: { message: "no" } });
    else if (path === "/api/v1/models/user") json(response, 200, { data: models });
    else if (path === "/api/v1/endpoints/zdr") json(response, 200, { data: [] });
    else json(response, 404, { error: { message: "not here" } });
  });
  return Object.assign(fake, provider, { refuse: false });
}

// An OpenAI-compatible provider over plain HTTP: it answers chat-completion requests with queued
// texts (or holds them unanswered), keeps every request body, and counts the requests whose
// connection the program closed before an answer.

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

const answer = (response: ServerResponse, text: string) =>
  json(response, 200, chatAnswer("gen-e2e", text, { prompt_tokens: 10, completion_tokens: 5 }));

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
