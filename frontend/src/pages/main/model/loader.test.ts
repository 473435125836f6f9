// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createLoader, type LoaderState } from "./loader";

function controlled<T>() {
  const pending: { resolve: (value: T) => void; reject: (reason: unknown) => void }[] = [];
  const fetch = () => new Promise<T>((resolve, reject) => pending.push({ resolve, reject }));
  return { pending, fetch };
}

describe("a loader", () => {
  it("applies only the reply of its newest load", async () => {
    const { pending, fetch } = controlled<string>();
    const states: LoaderState<string>[] = [];
    const loader = createLoader(fetch, (state) => states.push(state));
    const first = loader.load();
    const second = loader.load();
    pending[1].resolve("new");
    await second;
    pending[0].resolve("old");
    await first;
    expect(loader.state()).toEqual({ value: "new", loading: false, error: null });
    expect(states.some((state) => state.value === "old")).toBe(false);
  });

  it("settles a load that a newer one overtook only once the newer reply is shown", async () => {
    const { pending, fetch } = controlled<string>();
    const loader = createLoader(fetch, () => {});
    let settled = false;
    const first = loader.load().then(() => {
      settled = true;
    });
    const second = loader.load();
    pending[0].resolve("old");
    // Every reaction to the first reply runs before the next turn of the event loop.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    pending[1].resolve("new");
    await Promise.all([first, second]);
    expect(loader.state().value).toBe("new");
  });

  it("keeps the last value on failure and records the error text", async () => {
    const { pending, fetch } = controlled<string>();
    const loader = createLoader(fetch, () => {});
    const ok = loader.load();
    pending[0].resolve("value");
    await ok;
    const failing = loader.load();
    pending[1].reject("Command get_repo_status is not available yet");
    await failing;
    expect(loader.state()).toEqual({
      value: "value",
      loading: false,
      error: "Command get_repo_status is not available yet",
    });
  });

  it("skips a silent load while another runs, and a silent load shows no loading flag", async () => {
    const { pending, fetch } = controlled<number>();
    const loader = createLoader(fetch, () => {});
    const loud = loader.load();
    await loader.load({ silent: true });
    expect(pending).toHaveLength(1);
    pending[0].resolve(1);
    await loud;
    const silent = loader.load({ silent: true });
    expect(loader.state().loading).toBe(false);
    pending[1].resolve(2);
    await silent;
    expect(loader.state().value).toBe(2);
  });

  it("drops every reply after a reset, and rethrows when asked", async () => {
    const { pending, fetch } = controlled<string>();
    const loader = createLoader(fetch, () => {});
    const stale = loader.load();
    loader.reset();
    pending[0].resolve("from the old repository");
    await stale;
    expect(loader.state()).toEqual({ value: null, loading: false, error: null });

    const rethrowing = loader.load({ rethrow: true });
    pending[1].reject("broken");
    await expect(rethrowing).rejects.toBe("broken");
    expect(loader.state().error).toBe("broken");
  });
});
