// The resolve hook registered by node_packages.mjs.  A bare package name in
// one of the project's own files resolves as if named from the build
// directory's package.json; the packages' own imports among themselves, node:
// modules and relative paths resolve as they always do.
import { isBuiltin } from 'node:module';

let installed_from;

export function initialize(data) {
  installed_from = data.parentURL;
}

const path_or_url = /^(\.{0,2}\/|[a-zA-Z][a-zA-Z0-9+.-]*:)/;

export function resolve(specifier, context, next_resolve) {
  const bare_package = !path_or_url.test(specifier) && !isBuiltin(specifier);
  const from_the_project = context.parentURL !== undefined && !context.parentURL.includes('/node_modules/');
  if (bare_package && from_the_project)
    return next_resolve(specifier, { ...context, parentURL: installed_from });
  return next_resolve(specifier, context);
}
