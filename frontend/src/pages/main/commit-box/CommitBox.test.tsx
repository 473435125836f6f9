import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { byText, click, renderForTest, settle, typeInto } from "../changes/render-for-test";
import { CommitBox } from "./CommitBox";
import { commitBoxProps } from "./commit-box-test-props";

const draftKey = (repo: string) => `pelmor.commitMessageDraft.v1:${encodeURIComponent(repo)}`;

const props = commitBoxProps;

const subject = (container: HTMLElement) => container.querySelector<HTMLInputElement>(".commit-box__subject")!;
const body = (container: HTMLElement) => container.querySelector<HTMLTextAreaElement>(".commit-box__body")!;
const primary = (container: HTMLElement) => container.querySelector<HTMLButtonElement>(".commit-box__primary")!;

beforeEach(() => localStorage.clear());

describe("the commit box", () => {
  it("keeps a draft per repository and brings it back on the next start", async () => {
    const view = await renderForTest(<CommitBox {...props()} />);
    await typeInto(subject(view.container), "Fix the parser");
    await typeInto(body(view.container), "Details");
    expect(JSON.parse(localStorage.getItem(draftKey("/repo/one"))!)).toMatchObject({
      subject: "Fix the parser",
      body: "Details",
    });

    await view.rerender(<CommitBox {...props({ repoPath: "/repo/two" })} />);
    await settle();
    expect(subject(view.container).value).toBe("");
    expect(localStorage.getItem(draftKey("/repo/two"))).toBeNull();
    expect(JSON.parse(localStorage.getItem(draftKey("/repo/one"))!).subject).toBe("Fix the parser");

    await view.unmount();
    const again = await renderForTest(<CommitBox {...props()} />);
    await settle();
    expect([subject(again.container).value, body(again.container).value]).toEqual(["Fix the parser", "Details"]);
  });

  it("removes the draft when the subject becomes only spaces, and after a commit", async () => {
    localStorage.setItem(draftKey("/repo/one"), JSON.stringify({ subject: "Old", body: "", updatedAt: 1 }));
    const view = await renderForTest(<CommitBox {...props()} />);
    await settle();
    await typeInto(subject(view.container), "   ");
    expect(localStorage.getItem(draftKey("/repo/one"))).toBeNull();

    const onCommit = vi.fn(() => Promise.resolve(true));
    await view.rerender(<CommitBox {...props({ onCommit })} />);
    await typeInto(subject(view.container), "Add feature");
    await typeInto(body(view.container), "   ");
    await click(primary(view.container));
    expect(onCommit).toHaveBeenCalledWith("Add feature", false, "commit");
    expect(subject(view.container).value).toBe("");
    expect(localStorage.getItem(draftKey("/repo/one"))).toBeNull();
  });

  it("keeps the fields and draft when the commit did not happen", async () => {
    const view = await renderForTest(<CommitBox {...props({ onCommit: vi.fn(() => Promise.resolve(false)) })} />);
    await typeInto(subject(view.container), "Try");
    await click(primary(view.container));
    expect(subject(view.container).value).toBe("Try");
    expect(localStorage.getItem(draftKey("/repo/one"))).not.toBeNull();
  });

  it("hints at a long subject with the counter and still commits", async () => {
    const onCommit = vi.fn(() => Promise.resolve(true));
    const view = await renderForTest(<CommitBox {...props({ onCommit })} />);
    await typeInto(subject(view.container), "x".repeat(73));
    expect(view.container.querySelector(".commit-box__hint--error")?.textContent).toBe(
      "Subject line exceeds 72 characters",
    );
    expect(view.container.querySelector(".commit-box__counter")?.textContent).toBe("73/72");
    await click(primary(view.container));
    expect(onCommit).toHaveBeenCalled();
  });

  it("shows neither counter nor length error with a limit of 0", async () => {
    const view = await renderForTest(<CommitBox {...props({ recommendedLength: 0 })} />);
    await typeInto(subject(view.container), "x".repeat(200));
    expect(view.container.querySelector(".commit-box__counter")).toBeNull();
    expect(view.container.querySelector(".commit-box__hint--error")).toBeNull();
  });

  it.each([
    [{ rebaseInProgress: true }, "Rebase in progress", true],
    [{ cherryPickInProgress: true }, "Cherry-pick in progress", true],
    [{ revertInProgress: true }, "Commit (1)", false],
    [{ mergeInProgress: true, conflictCount: 8 }, "Commit Merge (1)", true],
    [{ mergeInProgress: true, conflictCount: 0 }, "Commit Merge (1)", false],
    [
      { committing: true, commitAndPushOffered: true, selectedAction: "commitAndPush" as const },
      "Committing and Pushing...",
      true,
    ],
  ])("with %j the button reads %s", async (state, label, disabled) => {
    const view = await renderForTest(<CommitBox {...props(state)} />);
    await typeInto(subject(view.container), "Subject");
    expect(primary(view.container).textContent).toBe(label);
    expect(primary(view.container).disabled).toBe(disabled);
  });

  it("ignores Ctrl+Enter with nothing staged, and commits with it otherwise", async () => {
    const onCommit = vi.fn(() => Promise.resolve(true));
    const view = await renderForTest(<CommitBox {...props({ onCommit, stagedCount: 0 })} />);
    await typeInto(subject(view.container), "Subject");
    const press = () => {
      const event = new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true });
      body(view.container).dispatchEvent(event);
      return event;
    };
    let event: KeyboardEvent | undefined;
    await act(async () => void (event = press()));
    expect(event?.defaultPrevented).toBe(true);
    expect(onCommit).not.toHaveBeenCalled();
    await view.rerender(<CommitBox {...props({ onCommit })} />);
    await act(async () => void press());
    expect(onCommit).toHaveBeenCalledWith("Subject", false, "commit");
  });

  it("fills the fields from HEAD's message on amend and saves no draft meanwhile", async () => {
    const view = await renderForTest(<CommitBox {...props()} />);
    await click(view.container.querySelector(".commit-box__amend input"));
    await settle();
    expect([subject(view.container).value, body(view.container).value]).toEqual(["Previous commit", "Its body"]);
    expect(subject(view.container).placeholder).toBe("Amend commit subject...");
    expect(primary(view.container).textContent).toBe("Amend (1)");
    expect(localStorage.getItem(draftKey("/repo/one"))).toBeNull();
  });

  it.each([
    ["a typed draft comes back", ["My draft", "Notes"], null, ["My draft", "Notes"]],
    ["empty fields stay empty", ["", ""], null, ["", ""]],
    ["HEAD's message the user edited stays", ["My draft", "Notes"], "Reworded", ["Reworded", "Its body"]],
  ] as const)("turns amend on and off: %s", async (_, typed, edit, after) => {
    const view = await renderForTest(<CommitBox {...props()} />);
    if (typed[0]) await typeInto(subject(view.container), typed[0]);
    if (typed[1]) await typeInto(body(view.container), typed[1]);
    const toggle = view.container.querySelector(".commit-box__amend input");
    await click(toggle);
    await settle();
    expect([subject(view.container).value, body(view.container).value]).toEqual(["Previous commit", "Its body"]);
    if (edit) await typeInto(subject(view.container), edit);
    await click(toggle);
    await settle();
    expect([subject(view.container).value, body(view.container).value]).toEqual(after);
    expect(subject(view.container).placeholder).toBe("Commit subject...");
    // The stored draft is what the fields hold for an ordinary commit, never HEAD's untouched message.
    const stored = localStorage.getItem(draftKey("/repo/one"));
    if (after[0] === "") expect(stored).toBeNull();
    else expect(JSON.parse(stored!)).toMatchObject({ subject: after[0], body: after[1] });
  });

  it("gives back a stored draft after amend, and saves again once the user types", async () => {
    localStorage.setItem(draftKey("/repo/one"), JSON.stringify({ subject: "My draft", body: "Notes", updatedAt: 1 }));
    const view = await renderForTest(<CommitBox {...props()} />);
    await settle();
    const toggle = view.container.querySelector(".commit-box__amend input");
    await click(toggle);
    await settle();
    expect(JSON.parse(localStorage.getItem(draftKey("/repo/one"))!).subject).toBe("My draft");
    await click(toggle);
    await settle();
    expect([subject(view.container).value, body(view.container).value]).toEqual(["My draft", "Notes"]);
    await typeInto(subject(view.container), "Reworded");
    expect(JSON.parse(localStorage.getItem(draftKey("/repo/one"))!)).toMatchObject({
      subject: "Reworded",
      body: "Notes",
    });
  });

  it("amends with nothing staged: a message-only amend rewords the latest commit", async () => {
    const onCommit = vi.fn(() => Promise.resolve(true));
    const view = await renderForTest(<CommitBox {...props({ onCommit, stagedCount: 0 })} />);
    await typeInto(subject(view.container), "Subject");
    expect(primary(view.container).disabled).toBe(true);
    await click(view.container.querySelector(".commit-box__amend input"));
    await settle();
    expect(primary(view.container).textContent).toBe("Amend (0)");
    expect(primary(view.container).disabled).toBe(false);
    await typeInto(subject(view.container), "Better subject");
    await click(primary(view.container));
    expect(onCommit).toHaveBeenCalledWith("Better subject\n\nIts body", true, "commit");
  });

  it("amends from HEAD's whole message as it is now, not from what the box was given earlier", async () => {
    const fetchHeadMessage = vi.fn(() =>
      Promise.resolve("Made just now\n\nFirst line\nSecond line\n\nSigned-off-by: A <a@b>"),
    );
    const view = await renderForTest(<CommitBox {...props({ headMessage: "Older subject", fetchHeadMessage })} />);
    await click(view.container.querySelector(".commit-box__amend input"));
    await settle();
    expect(fetchHeadMessage).toHaveBeenCalledWith("/repo/one");
    expect([subject(view.container).value, body(view.container).value]).toEqual([
      "Made just now",
      "First line\nSecond line\n\nSigned-off-by: A <a@b>",
    ]);
  });

  it("leaves the fields alone when amend is off again before HEAD's message arrives", async () => {
    let answer: (message: string | null) => void = () => undefined;
    const fetchHeadMessage = () => new Promise<string | null>((resolve) => (answer = resolve));
    const view = await renderForTest(<CommitBox {...props({ fetchHeadMessage })} />);
    const toggle = view.container.querySelector(".commit-box__amend input");
    await click(toggle);
    await click(toggle);
    await act(async () => answer("Previous commit\n\nIts body"));
    expect([subject(view.container).value, body(view.container).value]).toEqual(["", ""]);
  });

  it("offers an interrupted commit's message unless it is HEAD's own", async () => {
    const recovered = await renderForTest(
      <CommitBox
        {...props({ fetchRecovery: () => Promise.resolve({ message: "Lost work\n\nbody", updatedAt: 1 }) })}
      />,
    );
    await settle();
    await click(byText(recovered.container, "button", "Restore previous message"));
    expect([subject(recovered.container).value, body(recovered.container).value]).toEqual(["Lost work", "body"]);

    const same = await renderForTest(
      <CommitBox
        {...props({ fetchRecovery: () => Promise.resolve({ message: "Previous commit\n\nIts body", updatedAt: 1 }) })}
      />,
    );
    await settle();
    expect(byText(same.container, "button", "Restore previous message")).toBeUndefined();
  });

  it("fills only the subject from a merge message with comment lines, and does not draft it", async () => {
    const view = await renderForTest(
      <CommitBox
        {...props({ mergeInProgress: true, mergeMessage: "Merge branch 'topic'\n# Conflicts:\n#\ta.txt\n" })}
      />,
    );
    await settle();
    expect([subject(view.container).value, body(view.container).value]).toEqual(["Merge branch 'topic'", ""]);
    expect(primary(view.container).textContent).toBe("Commit Merge (1)");
    expect(localStorage.getItem(draftKey("/repo/one"))).toBeNull();
  });

  it("chooses the action from its menu when commit and push is offered", async () => {
    const onSelectAction = vi.fn();
    const view = await renderForTest(<CommitBox {...props({ commitAndPushOffered: true, onSelectAction })} />);
    await click(view.container.querySelector('button[aria-label="Choose commit action"]'));
    await click(byText(view.container, '[role="menuitemradio"]', "Commit and Push"));
    expect(onSelectAction).toHaveBeenCalledWith("commitAndPush");
    expect(view.container.querySelector('[role="menu"]')).toBeNull();
  });
});
