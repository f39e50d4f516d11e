import { createContext, useContext } from "react";
import { ProviderDirectory } from "./providers";

/** The providers the app knows; the runner's views name and price models through it. */
export const ProvidersContext = createContext(new ProviderDirectory());

export function useProviderDirectory(): ProviderDirectory {
  return useContext(ProvidersContext);
}
