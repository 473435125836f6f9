import { Component, Fragment, type ErrorInfo, type ReactNode } from "react";
import "./render-failure.css";

/** A region of a window that fails on its own: what failed, and a way to draw it again. */
export interface FailureRegion {
  /** What failed, in the user's words, for example "The Log could not be drawn." */
  title: string;
  /** The label of the button that draws the region again. */
  reloadLabel: string;
  /** Reads the region's data afresh; the region is drawn again once it has settled. */
  onReload?(): void | Promise<unknown>;
}

interface Props {
  /** Text shown above the error message, for example where the details are kept. */
  preamble?: string;
  /** Set for a region of a window: the rest of the window stays usable while it shows the failure. */
  region?: FailureRegion;
  children: ReactNode;
  /** Told of the failure once, with the component stack, to keep it where it can be read later. */
  onRenderFailure?(error: Error, componentStack: string): void;
}

interface State {
  error: Error | null;
  reloading: boolean;
  /** Counts the reloads: the region's components are made afresh, not handed their failed state. */
  generation: number;
}

/** Replaces what it holds with the error message when rendering it fails. */
export class RenderFailureBoundary extends Component<Props, State> {
  state: State = { error: null, reloading: false, generation: 0 };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    this.props.onRenderFailure?.(error, info.componentStack ?? "");
  }

  private reload = async () => {
    this.setState({ reloading: true });
    // Drawn again with what it failed on, the region would only fail again: the fresh data first.
    await Promise.resolve(this.props.region?.onReload?.()).catch(() => undefined);
    this.setState((state) => ({ error: null, reloading: false, generation: state.generation + 1 }));
  };

  render() {
    const { error, reloading, generation } = this.state;
    if (!error) return <Fragment key={generation}>{this.props.children}</Fragment>;
    const message = errorMessage(error);
    const { region } = this.props;
    if (region) {
      return (
        <div className="render-failure render-failure--region" role="alert">
          <div className="render-failure__title">{region.title}</div>
          <pre className="render-failure__message">{message}</pre>
          <button
            type="button"
            className="render-failure__reload"
            disabled={reloading}
            onClick={() => void this.reload()}
          >
            {region.reloadLabel}
          </button>
        </div>
      );
    }
    const text = this.props.preamble ? `${this.props.preamble}\n\n${message}` : message;
    return <pre className="render-failure">{text}</pre>;
  }
}

// Anything may be thrown; a value without a message still says what it was.
function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}
