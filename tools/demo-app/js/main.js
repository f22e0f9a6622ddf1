// Demo app: shows its name and leaves when the remote's Back key is pressed.
(function () {
    'use strict';
    var KEY_BACK = 10009;

    document.addEventListener('keydown', function (event) {
        if (event.keyCode !== KEY_BACK) return;
        try {
            tizen.application.getCurrentApplication().exit();
        } catch (error) {
            console.log('exit failed: ' + error);
        }
    });
})();
