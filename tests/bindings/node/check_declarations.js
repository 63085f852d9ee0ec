// The Node binding's index.d.ts declares every name index.js exports, and nothing else.
//   node check_declarations.js BINDING-FOLDER    (koffi on NODE_PATH)
'use strict';
const fs = require('fs');
const path = require('path');

const folder = path.resolve(process.argv[2]);
const declarations = fs.readFileSync(path.join(folder, 'index.d.ts'), 'utf8');
const declared = new Set();
for (const match of declarations.matchAll(/^export declare (?:const|function|class) (\w+)/gm))
    declared.add(match[1]);
const exported = new Set(Object.keys(require(path.join(folder, 'index.js'))));

const problems = [];
for (const name of exported)
    if (!declared.has(name)) problems.push(`index.js exports ${name}, which index.d.ts does not declare`);
for (const name of declared)
    if (!exported.has(name)) problems.push(`index.d.ts declares ${name}, which index.js does not export`);
if (exported.size === 0) problems.push('index.js exports nothing');
for (const problem of problems) console.error(problem);
if (problems.length > 0) process.exit(1);
console.log(`${exported.size} exports, each declared`);
