import { existsSync } from "node:fs";
import { binary } from "./app";
import { startXvfb } from "./processes";

export default async function setup(): Promise<() => Promise<void>> {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run make build first`);
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  return async () => {
    await xvfb.process.stop();
  };
}
