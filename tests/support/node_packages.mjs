// Loaded with `node --import` before a test: the test tooling's packages are
// installed by `npm ci` into the build directory, never into the source
// tree, so a package that a test file names is looked for from there.
// VELDRAN_NODE_PACKAGES is the directory that npm ci ran in.
import { register } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const packages = process.env.VELDRAN_NODE_PACKAGES;
if (!packages)
  throw new Error('VELDRAN_NODE_PACKAGES must name the directory that npm ci installed the test packages in');
register('./node_packages_hooks.mjs', import.meta.url,
         { data: { parentURL: pathToFileURL(path.join(packages, 'package.json')).href } });
