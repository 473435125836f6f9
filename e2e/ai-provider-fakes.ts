// AI providers on loopback for the settings window's tests: a local model server shaped like
// Ollama's OpenAI-compatible API, and a model catalogue shaped like OpenRouter's.

import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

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

// Every chat request answered "OK" with the token counts given; every other request with the list
// of `modelCount` models.
export function startOllamaFake(
  usage = { prompt_tokens: 7, completion_tokens: 5 },
  modelCount = 0,
): Promise<FakeProvider> {
  const data = Array.from({ length: modelCount }, (_, index) => ({ id: `local-model-${index}`, object: "model" }));
  return listen("/v1", (request, response) => {
    if (request.method === "POST") {
      json(response, 200, {
        id: "chat-1",
        choices: [{ message: { role: "assistant", content: "OK" }, finish_reason: "stop" }],
        usage,
      });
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
