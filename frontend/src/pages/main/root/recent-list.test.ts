import { beforeEach, describe, expect, it } from "vitest";
import { normaliseRecentList, readRecentList, repositoryName, withRecentInFront, writeRecentList } from "./recent-list";
import { createRecentSync, type RecentSyncRequest } from "./recent-sync";

describe("the recent list", () => {
  beforeEach(() => localStorage.clear());

  it("keeps strings only, each once, at most ten", () => {
    const items = ["/a", 7, "/b", "/a", null, ...Array.from({ length: 12 }, (_, i) => `/r${i}`)];
    expect(normaliseRecentList(items)).toEqual(["/a", "/b", "/r0", "/r1", "/r2", "/r3", "/r4", "/r5", "/r6", "/r7"]);
  });

  it("puts a reopened repository in front without a duplicate, and an eleventh pushes the oldest off", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `/r${i}`);
    expect(withRecentInFront(ten, "/r4")).toEqual([
      "/r4",
      "/r0",
      "/r1",
      "/r2",
      "/r3",
      "/r5",
      "/r6",
      "/r7",
      "/r8",
      "/r9",
    ]);
    const eleven = withRecentInFront(ten, "/new");
    expect(eleven).toHaveLength(10);
    expect(eleven[0]).toBe("/new");
    expect(eleven).not.toContain("/r9");
  });

  it("reads what it wrote, and anything unreadable as empty", () => {
    writeRecentList(["/x", "/y", "/x"]);
    expect(readRecentList()).toEqual(["/x", "/y"]);
    localStorage.setItem("pelmor.recentRepos", "{not json");
    expect(readRecentList()).toEqual([]);
    localStorage.setItem("pelmor.recentRepos", '{"0":"/x"}');
    expect(readRecentList()).toEqual([]);
  });

  it.each([
    ["/home/u/project", "project"],
    ["/home/u/project/", "project"],
    ["C:\\work\\repo\\", "repo"],
    ["/", "/"],
  ])("names %s after %s", (path, name) => {
    expect(repositoryName(path)).toBe(name);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("recent-list synchronisation", () => {
  it("runs one call at a time, keeps going after a failure and drops what the back end names", async () => {
    let list = ["/a", "/b", "/c"];
    const calls: { request: RecentSyncRequest; reply: ReturnType<typeof deferred<string[]>> }[] = [];
    const sync = createRecentSync({
      categoryLabel: "Recent repositories",
      readList: () => list,
      writeList: (next) => {
        list = next;
      },
      send: (request) => {
        const reply = deferred<string[]>();
        calls.push({ request, reply });
        return reply.promise;
      },
    });

    const first = sync("/a");
    const second = sync(null, ["/c", "/b", "/a"]);
    const third = sync(null);
    await Promise.resolve();
    expect(calls).toHaveLength(1);
    expect(calls[0].request).toEqual({
      paths: ["/a", "/b", "/c"],
      categoryLabel: "Recent repositories",
      accessedPath: "/a",
      linuxSeedPaths: [],
    });

    calls[0].reply.reject("no desktop");
    expect(await first).toBe(false);
    await Promise.resolve();
    expect(calls).toHaveLength(2);
    expect(calls[1].request.linuxSeedPaths).toEqual(["/c", "/b", "/a"]);

    calls[1].reply.resolve(["/b"]);
    expect(await second).toBe(true);
    expect(list).toEqual(["/a", "/c"]);
    await Promise.resolve();
    expect(calls[2].request.paths).toEqual(["/a", "/c"]);
    calls[2].reply.resolve([]);
    expect(await third).toBe(true);
  });
});
