// A loopback release feed over HTTPS for the update tests, with the certificate authority that its
// certificate is signed by, and a minisign key that signs the packages it offers.

import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { join } from "node:path";

// A certificate authority and a certificate for 127.0.0.1 signed by it, in `folder`.
export function makeCertificates(folder: string): { authority: string; key: string; certificate: string } {
  const openssl = (...args: string[]) => execFileSync("openssl", args, { cwd: folder, stdio: "ignore" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(
    "req",
    "-x509",
    ...ec,
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-days",
    "2",
    "-subj",
    "/CN=Feed test CA",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign,cRLSign",
  );
  openssl("req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1");
  writeFileSync(join(folder, "server.ext"), "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  openssl(
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.pem",
    "-days",
    "2",
    "-extfile",
    "server.ext",
  );
  return {
    authority: join(folder, "ca.pem"),
    key: readFileSync(join(folder, "server.key"), "utf8"),
    certificate: readFileSync(join(folder, "server.pem"), "utf8"),
  };
}

// A minisign key pair without a password in `folder`: the build's form of the public key (Base64
// of its file) and a signer that gives the feed's form of a signature (Base64 of its file).
export function makeSigningKey(folder: string): { publicKey: string; sign(data: Buffer): string } {
  const publicFile = join(folder, "minisign.pub");
  const secretFile = join(folder, "minisign.key");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", publicFile, "-s", secretFile], { stdio: "ignore" });
  return {
    publicKey: readFileSync(publicFile).toString("base64"),
    sign(data) {
      const file = join(folder, "package");
      writeFileSync(file, data);
      execFileSync("minisign", ["-S", "-s", secretFile, "-m", file, "-x", `${file}.minisig`], { stdio: "ignore" });
      return readFileSync(`${file}.minisig`).toString("base64");
    },
  };
}

// The feed: its manifest at /latest.json and the package at /package.AppImage. The package can
// be held halfway (hold, release) and sent with or without its length.
export class UpdateFeed {
  version = "1.0.0";
  manifestStatus = 200;
  notes: string | null = "Release notes";
  pubDate: string | null = "2024-01-01T00:00:00Z";
  signature = "";
  package = Buffer.alloc(0);
  sendLength = true;
  // Every request's path, the package's probes included.
  readonly requests: string[] = [];
  private server: Server;
  private gate: Promise<void> | null = null;
  private open: (() => void) | null = null;

  constructor(tls: { key: string; certificate: string }) {
    this.server = createServer({ key: tls.key, cert: tls.certificate }, (request, response) => {
      this.requests.push(request.url ?? "");
      if (request.url === "/latest.json") {
        if (this.manifestStatus !== 200) {
          response.writeHead(this.manifestStatus);
          response.end("unavailable");
          return;
        }
        response.writeHead(200, { "content-type": "application/json" });
        response.end(
          JSON.stringify({
            version: this.version,
            ...(this.notes === null ? {} : { notes: this.notes }),
            ...(this.pubDate === null ? {} : { pub_date: this.pubDate }),
            platforms: { "linux-x86_64": { url: `${this.base}/package.AppImage`, signature: this.signature } },
          }),
        );
        return;
      }
      if (request.url !== "/package.AppImage") {
        response.writeHead(404);
        response.end();
        return;
      }
      // The check's probe asks for a range: one byte answers it.
      if (request.headers.range) {
        response.writeHead(206, { "content-range": `bytes 0-0/${this.package.length}` });
        response.end(this.package.subarray(0, 1));
        return;
      }
      const body = this.package;
      const gate = this.gate;
      response.writeHead(200, {
        "content-type": "application/octet-stream",
        ...(this.sendLength ? { "content-length": String(body.length) } : {}),
      });
      const half = Math.floor(body.length / 2);
      response.write(body.subarray(0, half));
      void (gate ?? Promise.resolve()).then(() => response.end(body.subarray(half)));
    });
  }

  get base(): string {
    return `https://127.0.0.1:${(this.server.address() as { port: number }).port}`;
  }

  get endpoint(): string {
    return `${this.base}/latest.json`;
  }

  listen(): Promise<void> {
    return new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
  }

  close(): Promise<void> {
    this.release();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  // Packages sent from now on stop after their first half until release().
  hold(): void {
    if (this.gate) return;
    this.gate = new Promise((resolve) => (this.open = resolve));
  }

  release(): void {
    this.open?.();
    this.gate = null;
    this.open = null;
  }
}
