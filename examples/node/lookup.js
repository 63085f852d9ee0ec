// A host in Node.js: looks a callsign up through the orlixcallbook package, which carries
// the module for its platform, and prints each field's code and text.
//   node lookup.js [CALLSIGN]
'use strict';
const orlixcallbook = require('orlixcallbook');

const call = process.argv[2] || 'QZ7KVM';
const callbook = orlixcallbook.load(); // the module orlixcallbook.bundledLibrary() names
let fields;
try {
    fields = callbook.lookup(call);
} catch (error) {
    if (!(error instanceof orlixcallbook.LookupFailed)) throw error;
    console.error(`${call}: lookup result ${error.result}`);
    process.exit(error.result);
}
for (const { code, text } of fields)
    console.log(`0x${code.toString(16).toUpperCase().padStart(2, '0')} ${text.toString('latin1')}`);
