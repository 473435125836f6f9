// A repository of odd but possible content, written object by object the way old imports and
// broken tools write it: dates far ahead, at the epoch and with impossible offsets, empty and odd
// identities, a message of 10 MB, NUL bytes and invalid UTF-8 in messages, a subject of 100,000
// characters, the longest and oddest ref names git accepts, and a tag without a tagger.

import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const run = (repo: string, args: string[], input?: Buffer | string) =>
  execFileSync("git", ["-C", repo, ...args], {
    input,
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
    env: { ...process.env, GIT_CONFIG_NOSYSTEM: "1" },
  }).trim();

const writeObject = (repo: string, type: string, body: Buffer) =>
  run(repo, ["hash-object", "-t", type, "--literally", "-w", "--stdin"], body);

export interface OddCommit {
  /** What is odd about it, for the test's messages. */
  label: string;
  hash: string;
}

export interface OddRepository {
  repo: string;
  /** Newest first, as the Log lists them. */
  commits: OddCommit[];
  /** Full ref names besides the current branch. */
  refs: string[];
}

const longComponent = "l".repeat(200);

/** Names git's own check accepts, each at its limits. */
export const oddRefNames = [
  `refs/heads/${longComponent}/${"m".repeat(200)}/${"n".repeat(200)}`,
  "refs/heads/odd!\"#$%&'()+,;<=>@|}{`",
  "refs/heads/ünïcødé/名前/ветка",
  "refs/heads/-leading-dash",
  "refs/tags/v1.0.0-rc.1+build.5",
];

export function makeOddRepository(): OddRepository {
  const repo = join(mkdtempSync(join(tmpdir(), "pelmor-odd-")), "odd-content");
  execFileSync("git", ["init", "-q", "-b", "main", repo]);
  const blob = writeObject(repo, "blob", Buffer.from("content\n"));
  const tree = run(repo, ["mktree"], `100644 blob ${blob}\tfile.txt\n`);
  const commits: OddCommit[] = [];
  let parent: string | null = null;
  const commit = (label: string, ident: string, message: Buffer | string) => {
    const head = `tree ${tree}\n${parent ? `parent ${parent}\n` : ""}author ${ident}\ncommitter ${ident}\n\n`;
    parent = writeObject(repo, "commit", Buffer.concat([Buffer.from(head), Buffer.from(message)]));
    commits.unshift({ label, hash: parent });
  };

  commit("a date far in the future", "Future <future@example.com> 99999999999999 +0000", "From the far future\n");
  commit("the epoch itself", "Epoch <epoch@example.com> 0 +0000", "At the epoch\n");
  commit("an offset of +9999", "Offset <offset@example.com> 1700000000 +9999", "Offset out of range\n");
  commit("no offset", "Bare <bare@example.com> 1700000000", "Date without an offset\n");
  commit("an empty author name", " <nameless@example.com> 1700000000 +0000", "Nameless author\n");
  commit("an empty e-mail", "Mailless <> 1700000000 +0000", "Author without e-mail\n");
  commit("an e-mail with spaces", "Spaced <spaced out@example .com> 1700000000 +0000", "E-mail with spaces\n");
  commit(
    "a message of 10 MB",
    "Large <large@example.com> 1700000001 +0000",
    `A message of ten megabytes\n\n${"0123456789abcdef ".repeat(16).trimEnd()}\n`.repeat(40_000),
  );
  commit(
    "NUL bytes in the message",
    "Nul <nul@example.com> 1700000002 +0000",
    Buffer.from("Subject before a NUL\n\nbody\u0000after the NUL\n", "latin1"),
  );
  commit(
    "invalid UTF-8 in the message",
    "Bytes <bytes@example.com> 1700000003 +0000",
    Buffer.concat([Buffer.from("Invalid "), Buffer.from([0xff, 0xfe, 0xc3]), Buffer.from(" UTF-8\n")]),
  );
  commit("a subject of 100,000 characters", "Long <long@example.com> 1700000004 +0000", `${"S".repeat(100_000)}\n`);

  const head = commits[0].hash;
  run(repo, ["update-ref", "refs/heads/main", head]);
  for (const name of oddRefNames) {
    run(repo, ["check-ref-format", name]);
    run(repo, ["update-ref", name, commits[3].hash]);
  }
  // mktag insists on a tagger; the object is written as such tags were written before it did.
  const tag = writeObject(
    repo,
    "tag",
    Buffer.from(`object ${commits[5].hash}\ntype commit\ntag no-tagger\n\nA tag without a tagger\n`),
  );
  run(repo, ["update-ref", "refs/tags/no-tagger", tag]);
  return { repo, commits, refs: [...oddRefNames, "refs/tags/no-tagger"] };
}

export const gitOutput = run;
