import { Channel } from "./channel";
import { invoke } from "./runtime";

/** What `updater_check` describes when the feed offers a newer version. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

/** Messages on the channel of a download, in order. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** A newer release held by the host as a resource. */
export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  /** Downloads, verifies and installs; settles once the installer has finished. */
  async downloadAndInstall(onEvent: (event: DownloadEvent) => void = () => {}): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      await invoke("updater_download_and_install", { rid: this.rid, onEvent: channel });
    } finally {
      channel.close();
    }
  }

  /** Downloads and verifies only; resolves to the package's resource id. */
  async download(onEvent: (event: DownloadEvent) => void = () => {}): Promise<number> {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      return await invoke<number>("updater_download", { rid: this.rid, onEvent: channel });
    } finally {
      channel.close();
    }
  }

  /** Installs a package that `download` returned. */
  install(bytesRid: number): Promise<void> {
    return invoke("updater_install", { updateRid: this.rid, bytesRid });
  }

  /**
   * Ends a running download of this update and removes its partial file.
   * True when the download will end as cancelled; false when none runs or its
   * package is already being installed.
   */
  cancel(): Promise<boolean> {
    return invoke<boolean>("updater_cancel", { rid: this.rid });
  }

  /** Releases the host's resource. */
  close(): Promise<void> {
    return invoke("resource_close", { rid: this.rid });
  }
}

/** Asks the release feed for a newer version; null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("updater_check");
  return metadata ? new Update(metadata) : null;
}
